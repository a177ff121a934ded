// The browser build's smoke test: Debian's Chromium, headless, loads the game's page from
// quillmoss-server, waits for the first frame, taps, and checks that the picture changed, that
// nothing threw, and that what the game saved is still there after a reload.
//
//   node tests/web/smoke.mjs SERVER PAGE_DIR SCENE TAP_X TAP_Y [SCREENSHOT_DIR]
//
// SCENE is the scene to open (a page query "?scene=…"; "-": the game's first scene); TAP_X,
// TAP_Y are where to tap, as fractions of the canvas, or "-" "-" for a scene that only has to
// start and draw without an error (then nothing needs to change or be saved). A request the
// server answers with an error is the game's to handle, not a page error. Exits 0 when all
// holds, 1 with the reason otherwise.
import { spawn } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { chromium } = require('playwright-core');

const [server, pageDir, scene, tapX, tapY, shots] = process.argv.slice(2);
const tmp = mkdtempSync(join(tmpdir(), 'qm-smoke-'));  // the server's data folder, the profile
const fail = (why) => { console.error('smoke: ' + why); process.exitCode = 1; };

function startServer() {
  return new Promise((resolve, reject) => {
    const child = spawn(server, ['--root', pageDir, '--data', join(tmp, 'server-data'), '--port', '0'], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/\S+)/);
      if (m) resolve({ child, url: m[1] });
    });
    child.stderr.on('data', () => {});
    child.on('exit', (code) => reject(new Error('server stopped: ' + code)));
  });
}

const hash = (bytes) => createHash('sha256').update(bytes).digest('hex');

async function main() {
  const { child, url } = await startServer();
  const profile = join(tmp, 'chromium');
  const browser = await chromium.launchPersistentContext(profile, {
    executablePath: '/usr/bin/chromium',
    headless: true,
    viewport: { width: 540, height: 1080 },
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox', '--mute-audio'],
  });
  const errors = [];
  try {
    const page = browser.pages()[0] || (await browser.newPage());
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('console', (m) => {
      if (m.type() === 'error' && !m.text().startsWith('Failed to load resource')) errors.push(m.text());
    });
    const address = scene === '-' ? `${url}/index.html` : `${url}/index.html?scene=${encodeURIComponent(scene)}`;
    const tapping = tapX !== '-';

    const started = Date.now();
    await page.goto(address);
    await page.waitForFunction(() => window.quillmossReady !== undefined, null, { timeout: 60000 });
    const firstFrameMs = await page.evaluate(() => window.quillmossReady);
    console.log(`smoke: first frame ${firstFrameMs.toFixed(0)} ms after navigation (${Date.now() - started} ms in all)`);
    await page.waitForTimeout(500);
    const canvas = page.locator('#canvas');
    const before = await canvas.screenshot();
    if (shots) { mkdirSync(shots, { recursive: true }); await canvas.screenshot({ path: join(shots, 'before.png') }); }

    if (tapping) {
      const box = await canvas.boundingBox();
      await page.mouse.click(box.x + box.width * Number(tapX), box.y + box.height * Number(tapY));
      await page.waitForTimeout(700);
      const after = await canvas.screenshot();
      if (shots) await canvas.screenshot({ path: join(shots, 'after.png') });
      if (hash(before) === hash(after)) fail('the picture did not change after the tap');

      // What the tap saved must be in the page's storage and come back after a reload.
      const saved = await page.evaluate(() => {
        try { return new TextDecoder().decode(Module.FS.readFile('/data/prefs.json')); } catch (e) { return ''; }
      });
      if (!saved) fail('nothing was saved in /data/prefs.json');
      await page.waitForTimeout(500);  // the page stores the data folder after each save
      await page.reload();
      await page.waitForFunction(() => window.quillmossReady !== undefined, null, { timeout: 60000 });
      const reloaded = await page.evaluate(() => {
        try { return new TextDecoder().decode(Module.FS.readFile('/data/prefs.json')); } catch (e) { return ''; }
      });
      if (reloaded !== saved) fail(`after a reload the saved preferences differ: ${JSON.stringify(reloaded)}`);
      if (shots) await canvas.screenshot({ path: join(shots, 'reloaded.png') });
    } else {
      await page.waitForTimeout(1500);  // a few frames: the scene keeps running
      if (shots) await canvas.screenshot({ path: join(shots, 'after.png') });
    }
    if (errors.length) fail('the page reported errors:\n  ' + errors.join('\n  '));
  } finally {
    await browser.close();
    child.kill('SIGTERM');
    rmSync(tmp, { recursive: true, force: true });
  }
}

main().catch((e) => fail(e.stack || String(e)));

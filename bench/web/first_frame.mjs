// Time from navigation to the first frame: the game's page (its showcase) against a bare SDL2
// page with one line of text (the floor), taking turns in one headless Chromium, so both see
// the same machine. Prints the medians and their ratio, and the page's sizes.
//
//   node bench/web/first_frame.mjs SERVER WEB_BUILD_DIR [ROUNDS]
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../../tests/web/', import.meta.url));
const { chromium } = require('playwright-core');
const [server, buildDir, roundsText] = process.argv.slice(2);
const rounds = Number(roundsText || 9);

function serve(root) {
  return new Promise((resolve, reject) => {
    const child = spawn(server, ['--root', root, '--data', join(tmpdir(), 'qm-bench-server-data'), '--port', '0'], { stdio: ['ignore', 'pipe', 'ignore'] });
    let out = '';
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/listening on (http:\/\/\S+)/);
      if (m) resolve({ child, url: m[1] });
    });
    child.on('exit', (code) => reject(new Error('server stopped: ' + code)));
  });
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const game = await serve(join(buildDir, 'page'));
const floor = await serve(join(buildDir, 'floor-page'));
const profile = mkdtempSync(join(tmpdir(), 'qm-bench-'));
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium', headless: true, viewport: { width: 540, height: 1080 },
  args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--no-sandbox', '--mute-audio'],
});
const page = browser.pages()[0] || (await browser.newPage());
async function firstFrame(url) {
  await page.goto(url);
  await page.waitForFunction(() => window.quillmossReady !== undefined, null, { timeout: 60000 });
  return page.evaluate(() => window.quillmossReady);
}
const times = { game: [], floor: [] };
for (let i = 0; i < rounds; ++i) {
  times.floor.push(await firstFrame(`${floor.url}/index.html`));
  times.game.push(await firstFrame(`${game.url}/index.html?scene=Dev/Scenes/Showcase`));
}
await browser.close();
game.child.kill();
floor.child.kill();
rmSync(profile, { recursive: true, force: true });

const g = median(times.game), f = median(times.floor);
console.log(`first frame after navigation, median of ${rounds}: game ${g.toFixed(0)} ms, bare SDL2 page ${f.toFixed(0)} ms, ratio ${(g / f).toFixed(2)}`);
let raw = 0, zipped = 0;
for (const name of readdirSync(join(buildDir, 'page'))) {
  const bytes = readFileSync(join(buildDir, 'page', name));
  const gz = gzipSync(bytes, { level: 9 }).length;
  raw += statSync(join(buildDir, 'page', name)).size;
  zipped += gz;
  console.log(`  ${name}: ${(bytes.length / 1e6).toFixed(2)} MB, gzipped ${(gz / 1e6).toFixed(2)} MB`);
}
console.log(`  in all: ${(raw / 1e6).toFixed(2)} MB, gzipped ${(zipped / 1e6).toFixed(2)} MB`);

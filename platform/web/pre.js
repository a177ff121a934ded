// Runs before the game starts (linked with --pre-js). The data folder lives in the browser's
// IndexedDB: it is read in before main() and written out after every durable write the game
// makes and whenever the page is hidden, so progress survives reloads and closed tabs.
Module['preRun'] = Module['preRun'] || [];
Module['preRun'].push(function () {
  if (typeof window === 'undefined') return;  // node: the real file system (NODERAWFS)
  FS.mkdir('/data');
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('quillmoss-data');
  FS.syncfs(true, function (error) {
    if (error) console.warn('Quillmoss: could not read saved data: ' + error);
    removeRunDependency('quillmoss-data');
  });
});

// Writes the data folder out to IndexedDB. Calls that come while a write is running are folded
// into one more write after it, so the last state always lands.
Module['quillmossSyncData'] = (function () {
  var running = false, again = false;
  function run() {
    if (running) { again = true; return; }
    running = true;
    FS.syncfs(false, function (error) {
      running = false;
      if (error) console.warn('Quillmoss: could not save data: ' + error);
      if (again) { again = false; run(); }
    });
  }
  return run;
})();

if (typeof window !== 'undefined') {
  window.addEventListener('pagehide', function () { Module['quillmossSyncData'](); });
  document.addEventListener('visibilitychange', function () {
    if (document.visibilityState === 'hidden') Module['quillmossSyncData']();
  });
}

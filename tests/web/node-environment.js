// node-environment.js: hands the programs run under node the settings of their environment.
//
// A WebAssembly program sees an environment of emscripten's own, not the process's; the
// tests read GoogleTest's (GTEST_*, such as the shard to run) and the program's (GRITTLE_*).
// Plain older JavaScript: emscripten's optimiser parses this file too.
Module.preRun = Module.preRun || [];
Module.preRun.push(function () {
  Object.keys(process.env).forEach(function (name) {
    if (name.indexOf('GTEST_') === 0 || name.indexOf('GRITTLE_') === 0) ENV[name] = process.env[name];
  });
});

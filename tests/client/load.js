// Loads browser-client files into this process's globalThis.Torvan, as the boot page does in
// the browser; the files given must be DOM-free (or only touch the DOM when called).
'use strict';
const path = require('path');

const CLIENT = path.resolve(__dirname, '../../src/webui/client');

function load(...files) {
  for (const f of files) require(path.join(CLIENT, f));
  return globalThis.Torvan;
}

module.exports = { load, CLIENT };

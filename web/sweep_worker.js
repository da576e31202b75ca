// SPDX-License-Identifier: MIT
// One Worker of the sweep page: the lab's sweep in WebAssembly. It takes the sweep's fragment
// once, then index ranges, and answers each with the rows of those runs, as the lab writes them.
'use strict';
importScripts('flyswarm-sweep.js');

const ready = startSweep().then((module) => ({
  set: module.cwrap('sweep_set', 'number', ['string']),
  message: module.cwrap('sweep_message', 'string', []),
  crlf: module.cwrap('sweep_crlf', null, ['number']),
  row: module.cwrap('sweep_row_text', 'string', ['number']),
}));

self.onmessage = async (event) => {
  const sweep = await ready;
  const job = event.data;
  if (job.fragment !== undefined) {
    if (!sweep.set(job.fragment)) {
      throw new Error(`the sweep's options were refused: ${sweep.message()}`);
    }
    sweep.crlf(job.crlf ? 1 : 0);
    self.postMessage({ ready: true });
    return;
  }
  const started = performance.now();
  const rows = [];
  for (let index = job.first; index < job.end; ++index) {
    rows.push(sweep.row(index));
  }
  self.postMessage({ first: job.first, rows, ms: performance.now() - started });
};

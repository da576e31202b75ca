// SPDX-License-Identifier: MIT
// The program's page: one run of the program's WebAssembly module at a time; any key (or a tap
// on the picture) ends it, and the page says with which status. A new run is a new module.
'use strict';

const ended = document.getElementById('ended');
const statusLine = document.getElementById('status');
const output = document.getElementById('console');

function runEnded(status) {
  const why = status === 255 ? ' (the break request, Ctrl+Pause)' : '';
  statusLine.textContent = `The run ended with status ${status}${why}.`;
  statusLine.dataset.status = String(status);
  ended.hidden = false;
  document.getElementById('again').focus();
}

function startRun() {
  ended.hidden = true;
  output.textContent = '';
  document.title = 'flyswarm';
  startFlyswarm({
    print: (line) => { output.textContent += line + '\n'; },
    printErr: (line) => { output.textContent += line + '\n'; },
    // exit(), as the program's error line ends it.
    onExit: runEnded,
  }).then((module) => {
    // main yields to the page while it runs: its return is the end of the run.
    module.ccall('main', 'number', ['number', 'number'], [0, 0], { async: true }).then(runEnded);
  });
}

document.getElementById('again').addEventListener('click', startRun);
startRun();

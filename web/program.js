// SPDX-License-Identifier: MIT
// The program's page: one run of the program's WebAssembly module at a time; any key (or a tap
// on the picture) ends it, and the page says how. A new run is a new module.
'use strict';

const ended = document.getElementById('ended');
const stage = document.getElementById('stage');
const statusLine = document.getElementById('status');
const output = document.getElementById('console');
const toLab = document.getElementById('to-lab');
let tapped = false;
let linkTimer = 0;

// The run on screen as the window's title names it ("flyswarm — seed S · frame N"): the lab
// page takes the title as a seed, and the frame to stop at.
function runOfTitle() {
  const frame = /frame (\d+)/.exec(document.title);
  return { title: document.title, frames: frame ? frame[1] : '0' };
}

function followLink() {
  const run = runOfTitle();
  toLab.href = `lab.html#seed=${encodeURIComponent(run.title)}&frame=${run.frames}`;
}

function runEnded(status) {
  clearInterval(linkTimer);
  followLink();
  const frames = runOfTitle().frames;
  const how = status === 255 ? 'Ctrl+Break: status 255'
    : status !== 0 ? `status ${status}`
      : tapped ? 'the picture was tapped' : 'a key was pressed';
  statusLine.textContent = `The run ended after ${frames} frames: ${how}.`;
  statusLine.dataset.status = String(status);
  // As the program's window closes at its end, the picture goes.
  stage.hidden = true;
  ended.hidden = false;
  document.getElementById('again').focus();
}

function startRun() {
  ended.hidden = true;
  stage.hidden = false;
  tapped = false;
  output.textContent = '';
  document.title = 'flyswarm';
  startFlyswarm({
    print: (line) => { output.textContent += line + '\n'; },
    printErr: (line) => { output.textContent += line + '\n'; },
    // exit(), as the program's error line ends it.
    onExit: runEnded,
  }).then((module) => {
    linkTimer = setInterval(followLink, 500);
    // main yields to the page while it runs: its return is the end of the run.
    module.ccall('main', 'number', ['number', 'number'], [0, 0], { async: true }).then(runEnded);
  }).catch((error) => {
    // Opened from disk, a browser refuses the page its .wasm file.
    statusLine.textContent = location.protocol === 'file:'
      ? 'Opened from a file, this page cannot load its WebAssembly: serve its folder ' +
        '(scripts/web.sh serve, or any static web server).'
      : `The page's WebAssembly did not load: ${error}`;
    stage.hidden = true;
    ended.hidden = false;
  });
}

document.getElementById('screen').addEventListener('pointerdown', () => { tapped = true; });
document.getElementById('again').addEventListener('click', startRun);
startRun();

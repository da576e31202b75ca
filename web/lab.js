// SPDX-License-Identifier: MIT
// The lab's page: controls, pacing and plots around the lab's WebAssembly module. The module
// checks every value (with the lab's own words), draws the frames and computes the numbers;
// this script only decides when to run frames and shows what the module says.
'use strict';

// The paces of the slider: the native watch's ladder, from 1 frame a second up to unpaced (0),
// read from the module once it is there.
let PACES = [];
// A task of frames lasts about this long, so that keys and pictures keep their turn.
const SLICE_MS = 8;
// Plot rows kept before every other one is dropped.
const MAX_ROWS = 20000;

const $ = (id) => document.getElementById(id);
const view = {
  running: false, // a run was started
  paused: false,
  pace: 60,
  stopFrame: -1, // run to this frame unpaced, then pause
  sampleEvery: 1, // on the way there, a row of numbers every so many frames
  originMs: 0,
  originFrame: 0,
  shownFrame: -1,
  settings: '', // the run's fragment, without its frame
  seed: '',
  rows: { frame: [], near_dung: [], mean_dung: [], median_dung: [], mean_eater: [], reached: [] },
  chartsDue: 0,
};
let lab = null;
let api = null;
let charts = [];

// The watch's + and -, by the module's ladder.
function faster(pace) {
  return api.faster(pace);
}
function slower(pace) {
  return api.slower(pace);
}
function paceText(pace) {
  return pace === 0 ? 'unpaced' : `${pace} frames/s`;
}
function frameNow() {
  return api.frame();
}

function showError(text) {
  $('error').textContent = text;
}

function setTitle() {
  document.title = `flyswarm-lab \u2014 seed ${view.seed} \u2014 frame ${frameNow()} \u2014 ` +
    `${paceText(view.pace)}${view.paused ? ' \u2014 paused' : ''}`;
}

function fragmentOfRun() {
  const frame = view.paused ? `&frame=${frameNow()}` : '';
  return view.settings.replace(/&fps=[^&]*$/, '') + frame + `&fps=${view.pace === 0 ? 'max' : view.pace}`;
}

function syncUrl() {
  const fragment = fragmentOfRun();
  history.replaceState(null, '', '#' + fragment);
  $('replay').href = 'lab.html#' + view.settings.replace(/&fps=[^&]*$/, '') +
    `&frame=${frameNow()}&fps=${view.pace === 0 ? 'max' : view.pace}`;
}

function repace(pace) {
  view.pace = pace;
  view.originMs = performance.now();
  view.originFrame = frameNow();
  const at = PACES.indexOf(pace);
  $('pace').value = String(at >= 0 ? at : PACES.findIndex((p) => p !== 0 && p >= pace));
  $('pace-text').textContent = paceText(pace);
  view.shownFrame = -1; // the title changes
  view.settings = view.settings.replace(/&fps=[^&]*$/, '') + `&fps=${pace === 0 ? 'max' : pace}`;
  wake();
}

function setPaused(paused) {
  view.paused = paused;
  $('pause').textContent = paused ? 'resume' : 'pause';
  repace(view.pace);
}

// The numbers of the frame on screen, one row of the plots.
function recordRow() {
  const p = api.numbers() >> 3;
  const n = lab.HEAPF64;
  const rows = view.rows;
  const frame = n[p];
  if (rows.frame.length && rows.frame[rows.frame.length - 1] >= frame) {
    return;
  }
  rows.frame.push(frame);
  rows.near_dung.push(n[p + 1]);
  rows.mean_dung.push(n[p + 2]);
  rows.median_dung.push(n[p + 3]);
  rows.mean_eater.push(n[p + 4]);
  rows.reached.push(n[p + 5]);
  if (rows.frame.length > MAX_ROWS) {
    for (const key of Object.keys(rows)) {
      rows[key] = rows[key].filter((_, i) => i % 2 === 0);
    }
  }
}

function makeCharts() {
  for (const chart of charts) {
    chart.destroy();
  }
  const width = Math.max(320, Math.floor(($('plots').clientWidth - 48) / 2));
  const common = { width, height: 220, scales: { x: { time: false } }, legend: { live: true } };
  charts = [
    new uPlot({ ...common, title: 'flies near the dung (≤ 10 px) and reached (≤ 1 px)',
      series: [{ label: 'frame' },
        { label: 'near_dung', stroke: '#a50' }, { label: 'reached', stroke: '#0a0' }] },
    [[], [], []], $('plots')),
    new uPlot({ ...common, title: 'distances, px',
      series: [{ label: 'frame' }, { label: 'mean_dung', stroke: '#a50' },
        { label: 'median_dung', stroke: '#f55', dash: [4, 3] },
        { label: 'mean_eater', stroke: '#0a0' }] },
    [[], [], [], []], $('plots')),
  ];
}

function updateCharts() {
  if (!charts.length) {
    return;
  }
  const r = view.rows;
  charts[0].setData([r.frame, r.near_dung, r.reached]);
  charts[1].setData([r.frame, r.mean_dung, r.median_dung, r.mean_eater]);
}

// Shows the framebuffer, the title and a row of numbers when the frame changed.
function show(now) {
  if (!view.running) {
    return;
  }
  const frame = frameNow();
  if (frame !== view.shownFrame) {
    api.show();
    recordRow();
    setTitle();
    view.shownFrame = frame;
    if (view.paused) {
      syncUrl();
    }
  }
  if (now >= view.chartsDue) {
    updateCharts();
    view.chartsDue = now + 100;
  }
}

function onAnimationFrame(now) {
  show(now);
  requestAnimationFrame(onAnimationFrame);
}

// Runs the frames that are due, for at most a slice; returns the ms until more are due.
let batch = 16;
function runDue() {
  if (!view.running || view.paused) {
    return Infinity;
  }
  const start = performance.now();
  for (;;) {
    const frame = frameNow();
    let due;
    if (view.stopFrame >= 0) {
      due = view.stopFrame;
      if (frame >= due) {
        view.stopFrame = -1;
        setPaused(true);
        return Infinity;
      }
    } else if (view.pace === 0) {
      due = frame + batch;
    } else {
      due = view.originFrame + Math.floor((performance.now() - view.originMs) * view.pace / 1000);
    }
    if (due <= frame) {
      const next = view.originMs + (frame + 1 - view.originFrame) * 1000 / view.pace;
      return Math.max(0, next - performance.now());
    }
    let count = Math.min(due - frame, batch);
    if (view.stopFrame >= 0) {
      // On the way to a frame, a row of numbers every sampleEvery frames.
      count = Math.min(count, view.sampleEvery - (frame % view.sampleEvery));
    }
    const t0 = performance.now();
    api.frames(count);
    const took = performance.now() - t0;
    if (view.stopFrame >= 0 && frameNow() % view.sampleEvery === 0) {
      recordRow();
    }
    // About a millisecond a call: few calls, and the clock read often enough.
    if (count === batch) {
      batch = took < 0.5 ? batch * 2 : took > 2 && batch > 1 ? Math.floor(batch / 2) : batch;
    }
    if (performance.now() - start >= SLICE_MS) {
      return 0;
    }
  }
}

// The frames run in tasks of their own: a message to ourselves has no minimum delay, and the
// browser paints and takes input between two of them.
const channel = new MessageChannel();
let timer = 0;
let posted = false;
channel.port1.onmessage = () => {
  posted = false;
  const wait = runDue();
  schedule(wait);
};
function schedule(wait) {
  clearTimeout(timer);
  if (wait === Infinity) {
    return;
  }
  if (wait <= 1) {
    if (!posted) {
      posted = true;
      channel.port2.postMessage(0);
    }
  } else {
    timer = setTimeout(() => schedule(0), wait - 1);
  }
}
function wake() {
  schedule(0);
}

function fieldsToFragment() {
  const parts = [`seed=${$('seed').value.trim()}`];
  for (const key of ['hunger', 'fear', 'flies', 'start', 'dung', 'eater']) {
    const value = $(key).value.trim();
    if (value !== '') {
      parts.push(`${key}=${value}`);
    }
  }
  parts.push(`fps=${view.pace === 0 ? 'max' : view.pace}`);
  return parts.join('&');
}

function fillFields() {
  const s = new Int32Array(lab.HEAP32.buffer, api.scenario(), 9);
  const chosen = new URLSearchParams(view.settings);
  $('seed').value = view.seed;
  const drawn = { start: `${s[0]},${s[1]}`, dung: `${s[2]},${s[3]}`, eater: `${s[4]},${s[5]}`,
    flies: String(s[6]), hunger: `0.${s[7]}`, fear: `0.${s[8]}` };
  for (const key of Object.keys(drawn)) {
    const field = $(key);
    if (field.tagName === 'SELECT') {
      field.options[0].textContent = `drawn (${drawn[key]})`;
    } else {
      field.placeholder = drawn[key];
    }
    field.value = chosen.has(key) ? chosen.get(key) : '';
  }
}

// Starts the run a fragment describes, or says which value is wrong and runs nothing of it.
function startFragment(fragment) {
  let text = fragment;
  try {
    text = decodeURIComponent(fragment);
  } catch (e) {
    // Left as it is: the module then names the value it cannot read.
  }
  if (!api.start(text)) {
    showError(api.message());
    if (view.running) {
      setPaused(true);
    }
    return false;
  }
  showError('');
  view.running = true;
  view.settings = api.settings();
  view.seed = new URLSearchParams(view.settings).get('seed');
  view.stopFrame = api.stopFrame();
  view.sampleEvery = Math.max(1, Math.ceil(view.stopFrame / 500));
  view.paused = false;
  $('pause').textContent = 'pause';
  for (const key of Object.keys(view.rows)) {
    view.rows[key] = [];
  }
  view.shownFrame = -1;
  repace(api.pace());
  fillFields();
  show(performance.now());
  if (view.stopFrame < 0) {
    syncUrl();
  }
  return true;
}

function restart() {
  startFragment(fieldsToFragment());
}

function step() {
  if (view.running && view.paused) {
    api.frames(1);
  }
}

function onKey(event) {
  const typing = (event.target instanceof HTMLInputElement && event.target.type === 'text') ||
    event.target instanceof HTMLSelectElement;
  if (typing || event.ctrlKey || event.altKey || event.metaKey) {
    return;
  }
  // A focused button or slider would take the key as its own as well.
  if (event.target instanceof HTMLButtonElement || event.target instanceof HTMLInputElement) {
    event.target.blur();
  }
  switch (event.key) {
    case ' ': setPaused(!view.paused); break;
    case 'ArrowRight': case '.': step(); break;
    case '+': case '=': repace(faster(view.pace)); break;
    case '-': repace(slower(view.pace)); break;
    case '0': repace(60); break;
    case 'r': restart(); break;
    case 'n': $('seed').value = ''; restart(); break;
    case 's': savePng(); break;
    case 'h': case '?': $('keys').hidden = !$('keys').hidden; break;
    case 'q': case 'Escape': setPaused(true); break;
    default: return;
  }
  event.preventDefault();
}

// A click on the arena puts the chosen point there and starts again.
function onArenaClick(event) {
  const canvas = $('screen');
  const box = canvas.getBoundingClientRect();
  const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
  const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
  const pick = document.querySelector('input[name=pick]:checked').value;
  $(pick).value = `${x},${y}`;
  restart();
}

function savePng() {
  const name = `flyswarm-seed-${view.seed}-frame-${frameNow()}.png`;
  $('screen').toBlob((blob) => {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }, 'image/png');
}

function buildControls() {
  for (const key of ['hunger', 'fear']) {
    const select = $(key);
    select.add(new Option('drawn', ''));
    for (let k = 1; k <= 9; ++k) {
      select.add(new Option(`0.${k}`, `0.${k}`));
    }
  }
  $('new-seed').addEventListener('click', () => { $('seed').value = ''; restart(); });
  $('scenario').addEventListener('submit', (event) => { event.preventDefault(); restart(); });
  $('pace').addEventListener('input', () => repace(PACES[Number($('pace').value)]));
  $('pause').addEventListener('click', () => setPaused(!view.paused));
  $('step').addEventListener('click', step);
  $('save').addEventListener('click', savePng);
  $('screen').addEventListener('click', onArenaClick);
  window.addEventListener('keydown', onKey);
  window.addEventListener('hashchange', () => startFragment(location.hash.slice(1)));
}

startLab().then((module) => {
  lab = module;
  api = {
    start: lab.cwrap('page_start', 'number', ['string']),
    message: lab.cwrap('page_message', 'string', []),
    settings: lab.cwrap('page_settings', 'string', []),
    scenario: lab.cwrap('page_scenario', 'number', []),
    stopFrame: lab.cwrap('page_stop_frame', 'number', []),
    pace: lab.cwrap('page_pace', 'number', []),
    frames: lab.cwrap('page_frames', null, ['number']),
    frame: lab.cwrap('page_frame', 'number', []),
    show: lab.cwrap('page_show', null, []),
    numbers: lab.cwrap('page_numbers', 'number', []),
    faster: lab.cwrap('page_faster', 'number', ['number']),
    slower: lab.cwrap('page_slower', 'number', ['number']),
  };
  PACES = [1];
  while (PACES[PACES.length - 1] !== 0) {
    PACES.push(faster(PACES[PACES.length - 1]));
  }
  $('pace').max = String(PACES.length - 1);
  buildControls();
  // The picture first; the charts are made after it.
  startFragment(location.hash.slice(1));
  makeCharts();
  updateCharts();
  requestAnimationFrame(onAnimationFrame);
  // For the page's tests and for a user's console: the plotted rows and the state.
  window.flyswarmLab = { view, rows: () => view.rows };
});

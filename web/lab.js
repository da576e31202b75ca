// SPDX-License-Identifier: MIT
// The lab's page: the DOM, the controls, the plots and the canvas around the lab's WebAssembly
// module, which runs in a Worker (web/lab_worker.js). The module is the viewer of `flyswarm-lab
// watch` (its keys, paces, pause, single frames, restart, new seed, title, status line and
// link) and checks every value in the lab's words; this script passes it the keys as messages
// and shows the pictures and the words it sends back.
'use strict';

// While the run plays the address bar follows at most this often (browsers refuse more);
// paused, it follows every frame.
const ADDRESS_MS = 400;
// What the module's key and control calls leave for the script (web/page.cpp; 1 is nothing).
const SAVE = 2;
const HELP = 3;
const RESTART = 4;
const SCENARIO_KEYS = ['hunger', 'fear', 'flies', 'start', 'dung', 'eater'];
// The replay link opens this page again: lab.html, or the single file.
const PAGE_NAME = location.pathname.split('/').pop() || 'lab.html';
// Opened from disk, a browser refuses the page its Worker and its .wasm file.
const FILE_HINT = 'Opened from a file, this page cannot load its WebAssembly: serve its folder ' +
  '(scripts/web.sh serve, or any static web server), or open flyswarm-lab.html, the page in ' +
  'one file, which works from disk.';

const $ = (id) => document.getElementById(id);
// What the tests and a user's console may read: whether a run is drawn, the frame on screen.
const view = { running: false, shownFrame: -1 };
const rows = { frame: [], near_dung: [], mean_dung: [], median_dung: [], mean_eater: [], reached: [] };
let rowsChanged = false;
let chartsDue = 0;
let addressDue = 0;
let worker = null;
let charts = [];
let context = null;
// The keys the viewer acts on (from the module, once): the main keyboard's and the keypad's.
let viewerKeys = { keys: new Set(), keypad: new Set() };
// What the viewer said last: the texts of the picture on screen.
let said = { running: false };

function showError(text) {
  $('error').textContent = text;
}

// The rows the Worker sent: added to those plotted, or all of them anew.
function takeRows(sent) {
  const names = Object.keys(rows);
  if (sent.all) {
    for (const name of names) {
      rows[name] = [];
    }
  }
  const values = sent.values;
  for (let i = 0; i < values.length; i += 6) {
    names.forEach((name, k) => rows[name].push(values[i + k]));
  }
  rowsChanged = true;
}

// Zoomed by a drag, a plot keeps its scales as rows arrive; a double click goes back.
let zoomed = false;

function chartWidth() {
  const plots = $('plots').clientWidth;
  return plots < 700 ? Math.max(240, plots - 24) : Math.floor((plots - 48) / 2);
}

function makeCharts() {
  for (const chart of charts) {
    chart.destroy();
  }
  const common = { width: chartWidth(), height: 220, scales: { x: { time: false } },
    legend: { live: true },
    hooks: { setSelect: [(u) => { if (u.select.width > 0) { zoomed = true; } }] } };
  const axes = (y) => [{ label: 'frame' }, { label: y }];
  charts = [
    new uPlot({ ...common, title: 'Flies at the dung', axes: axes('flies'),
      series: [{ label: 'frame' },
        { label: 'near the dung (≤ 10 px)', stroke: '#a50' },
        { label: 'on the dung (≤ 1 px)', stroke: '#0a0' }] },
    [[], [], []], $('plots')),
    new uPlot({ ...common, title: 'Distances', axes: axes('distance, px'),
      series: [{ label: 'frame' }, { label: 'mean to the dung, px', stroke: '#a50' },
        { label: 'median to the dung, px', stroke: '#d33', dash: [4, 3] },
        { label: 'mean to the fly-eater, px', stroke: '#0a0' }] },
    [[], [], [], []], $('plots')),
  ];
  $('plots').addEventListener('dblclick', () => { zoomed = false; rowsChanged = true; updateCharts(); });
}

// The plots take the new rows; with none (paused) nothing is redrawn. Zoomed, they keep
// their scales.
function updateCharts() {
  if (!charts.length || !rowsChanged) {
    return;
  }
  rowsChanged = false;
  charts[0].setData([rows.frame, rows.near_dung, rows.reached], !zoomed);
  charts[1].setData([rows.frame, rows.mean_dung, rows.median_dung, rows.mean_eater], !zoomed);
}

// What the viewer says about the picture on screen: title, status, pace, link, buttons.
// Writes to the page only what changed: most of it stays the same from frame to frame.
const shown = new Map();
function put(key, value, write) {
  if (shown.get(key) !== value) {
    shown.set(key, value);
    write(value);
  }
}

function showState(state, now) {
  said = state;
  const { running, paused } = state;
  view.running = running;
  for (const id of ['save', 'copy', 'csv', 'pause']) {
    put(`${id}.disabled`, !running, (v) => { $(id).disabled = v; });
  }
  put('label', state.label, (v) => $('screen').setAttribute('aria-label', v));
  if (!running) {
    put('progress', '', () => { $('progress').hidden = true; });
    put('link', '', () => {
      $('replay').removeAttribute('href');
      $('replay').setAttribute('aria-disabled', 'true');
    });
    return;
  }
  view.shownFrame = state.frame;
  document.title = state.title;
  put('status', state.status, (v) => { $('status').textContent = v; });
  put('pace', state.paceText, (v) => {
    $('pace-text').textContent = v;
    $('pace').value = String(state.rung);
    $('pace').setAttribute('aria-valuetext', state.paceWords);
  });
  put('progress', state.progress, (v) => {
    $('progress').hidden = v === '';
    $('progress-text').textContent = v;
  });
  put('paused', paused, (v) => { $('pause').textContent = v ? 'resume' : 'pause'; });
  const link = state.link;
  put('link', link, (v) => {
    $('replay').href = `${PAGE_NAME}#${v}`;
    $('replay').removeAttribute('aria-disabled');
  });
  if ((paused || now >= addressDue) && location.hash !== `#${link}`) {
    history.replaceState(null, '', `#${link}`);
    addressDue = now + ADDRESS_MS;
  }
}

// The picture's box of changes into the canvas; its buffer, for the Worker to use again.
function putPicture(picture) {
  if (picture.width === 0) {
    return null;
  }
  context.putImageData(new ImageData(picture.pixels, picture.width, picture.height),
    picture.x, picture.y);
  return picture.pixels.buffer;
}

// The Worker's answers to the page's actions, by the action's number.
const waiting = new Map();
let asked = 0;
function ask(action, data = {}) {
  const id = ++asked;
  worker.postMessage({ ...data, id, action });
  return new Promise((resolve) => waiting.set(id, resolve));
}

// Every message of the Worker: a picture while the run plays, or an answer, each with the
// viewer's words for the picture it brings (or the one on screen). A picture of the run that
// plays is acknowledged at the next animation frame, so that at most one is put in each.
function onWorkerMessage(event) {
  const data = event.data;
  const now = performance.now();
  const spare = data.picture ? putPicture(data.picture) : null;
  if (data.rows) {
    takeRows(data.rows);
  }
  showState(data.state, now);
  if (data.state.paused || now >= chartsDue || data.id) {
    updateCharts();
    chartsDue = now + 100;
  }
  const back = spare ? [spare] : [];
  if (data.playing) {
    requestAnimationFrame(() => worker.postMessage({ action: 'shown', spare }, back));
  } else if (spare) {
    worker.postMessage({ action: 'spare', spare }, back);
  }
  if (data.id) {
    const resolve = waiting.get(data.id);
    waiting.delete(data.id);
    resolve(data.result);
  }
}

// The fields as a fragment: the seed (empty: a new one) and the chosen values.
function fieldsFragment() {
  const parts = [];
  for (const key of ['seed', ...SCENARIO_KEYS]) {
    const value = $(key).value.trim();
    if (value !== '') {
      parts.push(`${key}=${encodeURIComponent(value)}`);
    }
  }
  return parts.join('&');
}

function fillFields({ values, drawn }) {
  $('seed').value = values.seed;
  for (const key of SCENARIO_KEYS) {
    const field = $(key);
    if (field.tagName === 'SELECT') {
      field.options[0].textContent = drawn[key] ? `drawn (${drawn[key]})` : 'drawn';
    } else {
      field.placeholder = drawn[key];
    }
    field.value = values[key];
  }
}

// After the module started a run, or refused one: a refused one on a page with nothing drawn
// leaves its valid values in the fields.
function started(result) {
  showError(said.message);
  if (result.ok || !view.running) {
    fillFields(result.fields);
  }
  return result.ok;
}

// Who asks for less motion gets the first picture paused; Space plays it.
function startFragment(fragment, first = false) {
  const calm = first && window.matchMedia('(prefers-reduced-motion: reduce)').matches;
  return ask('start', { fragment, pause: calm }).then(started);
}

function restart() {
  return ask('restart', { fields: fieldsFragment() }).then(started);
}

// What the script does after a key or a control: the rest is the module's.
function carryOut(answer) {
  if (answer === SAVE) {
    savePng();
  } else if (answer === HELP) {
    $('keys').hidden = !$('keys').hidden;
  } else if (answer === RESTART) {
    restart();
  }
}

// The page's keys act when the focus is on the page or the picture: a focused control keeps
// its own keys (Enter and Space press a button, the arrows move the slider). Whether a key is
// the viewer's is known here at once, so that the browser's own action is held back in time.
function onKey(event) {
  const target = event.target;
  const onPage = target === document.body || target === document.documentElement ||
    target === $('screen');
  if (!onPage || event.ctrlKey || event.altKey || event.metaKey || !view.running) {
    return;
  }
  const keypad = event.location === KeyboardEvent.DOM_KEY_LOCATION_NUMPAD;
  if (!(keypad ? viewerKeys.keypad : viewerKeys.keys).has(event.key)) {
    return;
  }
  event.preventDefault();
  ask('key', { key: event.key, keypad: keypad ? 1 : 0 }).then((r) => carryOut(r.answer));
}

// A click on the arena puts the chosen point there and starts again.
function onArenaClick(event) {
  if (!view.running) {
    return;
  }
  const canvas = $('screen');
  const box = canvas.getBoundingClientRect();
  const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
  const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
  const pick = document.querySelector('input[name=pick]:checked').value;
  $(pick).value = `${x},${y}`;
  restart();
}

// "Download CSV": the rows plotted so far, as `flyswarm-lab stats` writes them.
function download(name, blob) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.appendChild(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 10000);
}

async function saveCsv() {
  if (view.running) {
    const { csv, name } = await ask('csv');
    download(name, new Blob([csv], { type: 'text/csv' }));
  }
}

// "Save PNG": the picture on screen, under the name of its frame.
function savePng() {
  if (!view.running) {
    return;
  }
  const name = said.pngName;
  $('screen').toBlob((blob) => download(name, blob), 'image/png');
}

// "Copy link": pauses, so that the link is the picture on screen, and copies it.
async function copyLink() {
  await ask('pause');
  const url = new URL(`#${said.link}`, location.href).href;
  try {
    await navigator.clipboard.writeText(url);
    $('copied').textContent = 'copied';
  } catch (error) {
    $('copied').textContent = `copy it from the address bar (${error.message})`;
  }
}

// The picture's size on the page, in whole multiples of device pixels (the module's
// fit_picture_on_page), for the space around it.
async function fitCanvas() {
  const canvas = $('screen');
  const box = canvas.parentElement.getBoundingClientRect();
  const ratio = window.devicePixelRatio || 1;
  const { fit } = await ask('fit', { width: Math.floor(box.width * ratio),
    height: Math.floor(box.height * ratio), ratio });
  canvas.style.width = `${Math.floor(fit / 65536) / ratio}px`;
  canvas.style.height = `${(fit % 65536) / ratio}px`;
}

function buildControls(rungs) {
  for (const key of ['hunger', 'fear']) {
    const select = $(key);
    select.add(new Option('drawn', ''));
    for (let k = 1; k <= 9; ++k) {
      select.add(new Option(`0.${k}`, `0.${k}`));
    }
  }
  $('pace').max = String(rungs - 1);
  $('new-seed').addEventListener('click', () => ask('newSeed').then((r) => carryOut(r.answer)));
  $('scenario').addEventListener('submit', (event) => { event.preventDefault(); restart(); });
  for (const key of ['seed', ...SCENARIO_KEYS]) {
    $(key).addEventListener('change', restart);
  }
  $('pace').addEventListener('input', () => ask('rung', { index: Number($('pace').value) }));
  $('pause').addEventListener('click', () => ask('pauseButton'));
  $('step').addEventListener('click', () => ask('key', { key: '.', keypad: 0 }).then((r) => carryOut(r.answer)));
  $('save').addEventListener('click', savePng);
  $('csv').addEventListener('click', saveCsv);
  $('copy').addEventListener('click', copyLink);
  $('stop').addEventListener('click', () => ask('stop'));
  document.addEventListener('visibilitychange', () => ask('hidden', { hidden: document.hidden }));
  $('screen').addEventListener('click', onArenaClick);
  window.addEventListener('keydown', onKey);
  window.addEventListener('hashchange', () => startFragment(location.hash.slice(1)));
  window.addEventListener('resize', () => {
    fitCanvas();
    for (const chart of charts) {
      chart.setSize({ width: chartWidth(), height: 220 });
    }
  });
}

// The Worker: from the file beside the page, or (the single file) from the script inlined in
// it. A browser refuses a Worker from a file: URL.
function startWorker() {
  const inlined = document.getElementById('lab-worker');
  const url = inlined
    ? URL.createObjectURL(new Blob([inlined.textContent], { type: 'text/javascript' }))
    : 'lab_worker.js';
  return new Worker(url);
}

function failed(text) {
  showError(location.protocol === 'file:' && !document.getElementById('lab-worker') ? FILE_HINT
    : `The page's WebAssembly did not load: ${text}`);
}

function begin() {
  const canvas = $('screen');
  canvas.width = 640;
  canvas.height = 480;
  canvas.style.imageRendering = 'pixelated';
  context = canvas.getContext('2d', { alpha: false });
  try {
    worker = startWorker();
  } catch (error) {
    failed(error.message);
    return;
  }
  worker.onerror = (event) => {
    event.preventDefault();
    if (!said.running && !viewerKeys.ready) {
      failed(event.message || 'the Worker did not start');
      return;
    }
    // What the Worker throws is the page's error.
    throw new Error(`the lab's Worker: ${event.message}`);
  };
  worker.onmessage = (event) => {
    const data = event.data;
    if (data.failed) {
      failed(data.failed);
      return;
    }
    if (!data.ready) {
      onWorkerMessage(event);
      return;
    }
    viewerKeys = { keys: new Set(data.ready.keys.keys), keypad: new Set(data.ready.keys.keypad),
      ready: true };
    buildControls(data.ready.rungs);
    fitCanvas();
    // The picture first; the charts are made after it.
    if (document.hidden) {
      ask('hidden', { hidden: true });
    }
    startFragment(location.hash.slice(1), true);
    makeCharts();
    updateCharts();
    window.flyswarmLab = { view, rows: () => rows, frame: () => ask('frame').then((r) => r.frame),
      flies: () => ask('flies').then((r) => r.flies) };
  };
}

begin();

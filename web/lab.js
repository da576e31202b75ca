// SPDX-License-Identifier: MIT
// The lab's page: the DOM, the controls, the plots and the scheduling around the lab's
// WebAssembly module. The module is the viewer of `flyswarm-lab watch` (its keys, paces, pause,
// single frames, restart, new seed, title, status line and link) and checks every value in the
// lab's words; this script passes it the keys and the time and shows what it says.
'use strict';

// A task of frames lasts about this long, so that keys and pictures keep their turn.
const SLICE_MS = 8;
// While the run plays the address bar follows at most this often (browsers refuse more);
// paused, it follows every frame.
const ADDRESS_MS = 400;
// What the module's key and control calls leave for the script (web/page.cpp).
const DONE = 1;
const SAVE = 2;
const HELP = 3;
const RESTART = 4;
const SCENARIO_KEYS = ['hunger', 'fear', 'flies', 'start', 'dung', 'eater'];
// The replay link opens this page again: lab.html, or the single file.
const PAGE_NAME = location.pathname.split('/').pop() || 'lab.html';
// Opened from disk, a browser refuses the page its .wasm file.
const FILE_HINT = 'Opened from a file, this page cannot load its WebAssembly: serve its folder ' +
  '(scripts/web.sh serve, or any static web server), or open flyswarm-lab.html, the page in ' +
  'one file, which works from disk.';

const $ = (id) => document.getElementById(id);
// What the tests and a user's console may read: whether a run is drawn, the frame on screen.
const view = { running: false, shownFrame: -1 };
const rows = { frame: [], near_dung: [], mean_dung: [], median_dung: [], mean_eater: [], reached: [] };
let rowsPlotted = 0;
let chartsDue = 0;
let addressDue = 0;
let labelDue = 0;
let statusDue = 0;
let lab = null;
let api = null;
let charts = [];

function showError(text) {
  $('error').textContent = text;
}

// The plotted rows, as the module keeps them (it drops every other one of a long run).
let rowsVersion = -1;
function takeRows() {
  const version = api.rowsVersion();
  if (version === rowsVersion) {
    return;
  }
  rowsVersion = version;
  const count = api.rowCount();
  const values = new Float64Array(lab.HEAPF64.buffer, api.rows(), count * 6);
  Object.keys(rows).forEach((name, k) => {
    const column = new Array(count);
    for (let i = 0; i < count; ++i) {
      column[i] = values[i * 6 + k];
    }
    rows[name] = column;
  });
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
  $('plots').addEventListener('dblclick', () => { zoomed = false; rowsPlotted = -1; updateCharts(); });
}

// The plots take the new rows; with none (paused) nothing is redrawn. Zoomed, they keep
// their scales.
function updateCharts() {
  takeRows();
  if (!charts.length || rowsVersion === rowsPlotted) {
    return;
  }
  rowsPlotted = rowsVersion;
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

function showState(now) {
  const running = api.running() === 1;
  const paused = api.paused() === 1;
  view.running = running;
  for (const id of ['save', 'copy', 'csv', 'pause']) {
    put(`${id}.disabled`, !running, (v) => { $(id).disabled = v; });
  }
  if (!running) {
    put('label', api.pictureLabel(), (v) => $('screen').setAttribute('aria-label', v));
    put('progress', '', () => { $('progress').hidden = true; });
    put('link', '', () => {
      $('replay').removeAttribute('href');
      $('replay').setAttribute('aria-disabled', 'true');
    });
    return;
  }
  view.shownFrame = api.frame();
  document.title = api.title();
  // As the watch's status line: rewritten at most ten times a second while the run plays.
  if (paused || now >= statusDue) {
    put('status', api.status(), (v) => { $('status').textContent = v; });
    statusDue = now + 100;
  }
  put('pace', api.paceText(), (v) => {
    $('pace-text').textContent = v;
    $('pace').value = String(api.rung());
    $('pace').setAttribute('aria-valuetext', api.paceWords());
  });
  put('progress', api.progress(), (v) => {
    $('progress').hidden = v === '';
    $('progress-text').textContent = v;
  });
  if (paused || now >= labelDue) {
    put('label', api.pictureLabel(), (v) => $('screen').setAttribute('aria-label', v));
    labelDue = now + 1000;
  }
  put('paused', paused, (v) => { $('pause').textContent = v ? 'resume' : 'pause'; });
  const link = api.link();
  put('link', link, (v) => {
    $('replay').href = `${PAGE_NAME}#${v}`;
    $('replay').removeAttribute('aria-disabled');
  });
  if ((paused || now >= addressDue) && location.hash !== `#${link}`) {
    history.replaceState(null, '', `#${link}`);
    addressDue = now + ADDRESS_MS;
  }
}

// Shows the picture when the viewer has a new one.
function show(now) {
  if (api.show() === 1) {
    showState(now);
  }
  if (now >= chartsDue) {
    updateCharts();
    chartsDue = now + 100;
  }
}

function onAnimationFrame(now) {
  show(now);
  requestAnimationFrame(onAnimationFrame);
}

// The frames run in tasks of their own: a message to ourselves has no minimum delay, and the
// browser paints and takes input between two of them.
const channel = new MessageChannel();
let timer = 0;
let posted = false;
channel.port1.onmessage = () => {
  posted = false;
  schedule(api.tick(SLICE_MS));
};
function schedule(wait) {
  clearTimeout(timer);
  if (wait < 0) {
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

function fillFields() {
  $('seed').value = api.field('seed');
  for (const key of SCENARIO_KEYS) {
    const field = $(key);
    const drawn = api.drawn(key);
    if (field.tagName === 'SELECT') {
      field.options[0].textContent = drawn ? `drawn (${drawn})` : 'drawn';
    } else {
      field.placeholder = drawn;
    }
    field.value = api.field(key);
  }
}

// After the module started a run, or refused one.
function started(ok) {
  showError(api.message());
  if (ok || !view.running) {
    fillFields();
  }
  if (ok && !view.running) {
    // Nothing was drawn before: the fields' values stay as the refused fragment left them.
  }
  show(performance.now());
  showState(performance.now());
  wake();
  return ok;
}

function startFragment(fragment) {
  return started(api.start(fragment) === 1);
}

function restart() {
  return started(api.restart(fieldsFragment()) === 1);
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
  showState(performance.now());
  wake();
}

// The page's keys act when the focus is on the page or the picture: a focused control keeps
// its own keys (Enter and Space press a button, the arrows move the slider).
function onKey(event) {
  const target = event.target;
  const onPage = target === document.body || target === document.documentElement ||
    target === $('screen');
  if (!onPage || event.ctrlKey || event.altKey || event.metaKey) {
    return;
  }
  const answer = api.key(event.key, event.location === KeyboardEvent.DOM_KEY_LOCATION_NUMPAD ? 1 : 0);
  if (answer === 0) {
    return;
  }
  event.preventDefault();
  carryOut(answer);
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

function saveCsv() {
  if (view.running) {
    download(api.csvName(), new Blob([api.csv()], { type: 'text/csv' }));
  }
}

function savePng() {
  if (!view.running) {
    return;
  }
  const name = api.pngName();
  $('screen').toBlob((blob) => download(name, blob), 'image/png');
}

// "Copy link": pauses, so that the link is the picture on screen, and copies it.
async function copyLink() {
  api.pause();
  show(performance.now());
  showState(performance.now());
  const url = new URL(`#${api.link()}`, location.href).href;
  try {
    await navigator.clipboard.writeText(url);
    $('copied').textContent = 'copied';
  } catch (error) {
    $('copied').textContent = `copy it from the address bar (${error.message})`;
  }
}

function buildControls() {
  for (const key of ['hunger', 'fear']) {
    const select = $(key);
    select.add(new Option('drawn', ''));
    for (let k = 1; k <= 9; ++k) {
      select.add(new Option(`0.${k}`, `0.${k}`));
    }
  }
  $('pace').max = String(api.rungs() - 1);
  $('new-seed').addEventListener('click', () => carryOut(api.newSeedButton()));
  $('scenario').addEventListener('submit', (event) => { event.preventDefault(); restart(); });
  for (const key of ['seed', ...SCENARIO_KEYS]) {
    $(key).addEventListener('change', restart);
  }
  $('pace').addEventListener('input', () => { api.setRung(Number($('pace').value)); carryOut(DONE); });
  $('pause').addEventListener('click', () => { api.pauseButton(); carryOut(DONE); });
  $('step').addEventListener('click', () => carryOut(api.key('.', 0)));
  $('save').addEventListener('click', savePng);
  $('csv').addEventListener('click', saveCsv);
  $('copy').addEventListener('click', copyLink);
  $('stop').addEventListener('click', () => { api.stop(); carryOut(DONE); });
  document.addEventListener('visibilitychange', () => {
    api.hidden(document.hidden ? 1 : 0);
    wake();
  });
  $('screen').addEventListener('click', onArenaClick);
  window.addEventListener('keydown', onKey);
  window.addEventListener('hashchange', () => startFragment(location.hash.slice(1)));
  window.addEventListener('resize', () => {
    for (const chart of charts) {
      chart.setSize({ width: chartWidth(), height: 220 });
    }
  });
}

startLab().then((module) => {
  lab = module;
  const call = (name, result, args = []) => lab.cwrap(name, result, args);
  api = {
    start: call('page_start', 'number', ['string']),
    restart: call('page_restart', 'number', ['string']),
    key: call('page_key', 'number', ['string', 'number']),
    pauseButton: call('page_pause_button', null),
    pause: call('page_pause', null),
    newSeedButton: call('page_new_seed_button', 'number'),
    rungs: call('page_rungs', 'number'),
    rung: call('page_rung', 'number'),
    setRung: call('page_set_rung', null, ['number']),
    tick: call('page_tick', 'number', ['number']),
    show: call('page_show', 'number'),
    rowCount: call('page_row_count', 'number'),
    rows: call('page_rows', 'number'),
    rowsVersion: call('page_rows_version', 'number'),
    csv: call('page_csv', 'string'),
    csvName: call('page_csv_name', 'string'),
    flies: call('page_flies', 'string'),
    running: call('page_running', 'number'),
    paused: call('page_paused', 'number'),
    frame: call('page_frame', 'number'),
    message: call('page_message', 'string'),
    title: call('page_title', 'string'),
    status: call('page_status', 'string'),
    paceText: call('page_pace_text', 'string'),
    link: call('page_link', 'string'),
    pngName: call('page_png_name', 'string'),
    field: call('page_field', 'string', ['string']),
    drawn: call('page_drawn', 'string', ['string']),
    paceWords: call('page_pace_words', 'string'),
    pictureLabel: call('page_picture_label', 'string'),
    progress: call('page_progress', 'string'),
    stop: call('page_stop', null),
    hidden: call('page_hidden', null, ['number']),
  };
  buildControls();
  // The picture first; the charts are made after it.
  api.hidden(document.hidden ? 1 : 0);
  startFragment(location.hash.slice(1));
  // Who asks for less motion gets the first picture, paused; Space plays it.
  if (window.matchMedia('(prefers-reduced-motion: reduce)').matches) {
    api.pause();
    carryOut(DONE);
  }
  makeCharts();
  updateCharts();
  requestAnimationFrame(onAnimationFrame);
  window.flyswarmLab = { view, rows: () => { takeRows(); return rows; }, frame: () => api.frame(),
    flies: () => api.flies() };
}).catch((error) => {
  showError(location.protocol === 'file:' ? FILE_HINT : `The page's WebAssembly did not load: ${error}`);
});

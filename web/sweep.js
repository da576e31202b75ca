// SPDX-License-Identifier: MIT
// The sweep page: the form and its fragment, the Workers and the order of their rows, the
// progress line, the heat map, the file in and out. Every rule of the sweep (the options and
// their words, the plan, the row, the check of a file) is the lab's own C++ in
// flyswarm-sweep.wasm; this script hands out index ranges and keeps rows in run order.
'use strict';

const FIELDS = ['seeds', 'frames', 'hunger', 'fear', 'flies', 'start', 'dung', 'eater', 'jobs'];
const POINTS = new Set(['start', 'dung', 'eater']);
// What a result column holds, for the colour bar and the hover line.
const UNITS = {
  half_reached: ['first frame at which half the flies reached the dung', 'frame'],
  most_reached: ['first frame at which nine tenths of the flies reached the dung', 'frame'],
  final_mean_dung: ['mean distance from the dung after the last frame', 'pixels'],
};
const $ = (id) => document.getElementById(id);

let lab = null; // the module on the page: options, header, links, the check of a file

const state = {
  fragment: '', // of the sweep being shown
  runs: 0,
  header: '',
  columns: [],
  varying: [],
  crlf: false,
  rows: [],    // rows[i]: run i's row text, once it came back
  written: 0,  // rows 0 .. written - 1 are all there: what Download gives
  running: false,
  workers: [],
  next: 0,     // the next run to hand out
  retried: new Set(), // first runs of ranges already run again once
  started: 0,
  startedAt: 0,
  asked: false,
  drawQueued: false,
  ended: '', // why the last sweep ended before its last run
  // A Worker killed without an error event (a browser's memory limit, a crashed process) is
  // silent: one that holds a range and has not answered for this long, plus twenty times the
  // range's expected time, is taken as lost.
  watchdogSeconds: 60,
  watchdog: 0,
};

function setError(key, message) {
  for (const field of FIELDS) {
    $(`${field}-why`).textContent = '';
    $(field).removeAttribute('aria-invalid');
  }
  $('error').textContent = '';
  if (!message) {
    return;
  }
  if (FIELDS.includes(key)) {
    $(`${key}-why`).textContent = message;
    $(key).setAttribute('aria-invalid', 'true');
    $(key).setAttribute('aria-describedby', `${key}-why`);
  }
  $('error').textContent = message;
}

// The form's values as the fragment says them, with the command's option names.
function formFragment() {
  const parts = [];
  for (const field of FIELDS) {
    const value = $(field).value.trim();
    if (!value) {
      continue;
    }
    const values = POINTS.has(field) ? value.split(/\s+/) : [value];
    for (const one of values) {
      parts.push(`${field}=${encodeURIComponent(one).replace(/%2C/gi, ',')}`);
    }
  }
  return parts.join('&');
}

// Fills the form from a fragment; false with the refused key named when it is not a sweep's.
// A key or value of the fragment without its %XX escapes; kept as it is when they are broken:
// the lab's check shows it.
function decoded(text) {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}

function fillForm(fragment) {
  const values = {};
  for (const part of fragment.split('&')) {
    const equals = part.indexOf('=');
    if (equals < 0) {
      continue; // the lab's check names it
    }
    const key = decoded(part.slice(0, equals));
    const value = decoded(part.slice(equals + 1));
    if (FIELDS.includes(key)) {
      values[key] = POINTS.has(key) && values[key] ? `${values[key]} ${value}` : value;
    }
  }
  for (const field of FIELDS) {
    $(field).value = values[field] ?? '';
  }
  return check(fragment);
}

// The lab's check of the options; the message next to its field when refused.
function check(fragment) {
  if (!lab.set(fragment)) {
    setError(lab.key(), lab.message());
    return false;
  }
  setError('', '');
  return true;
}

function jobs() {
  return lab.jobs() || navigator.hardwareConcurrency || 1;
}

// Takes the sweep of the checked fragment as the one shown, with `rows` already finished.
function takeSweep(fragment, rows, crlf) {
  state.fragment = fragment;
  state.runs = lab.runs();
  state.crlf = crlf;
  lab.crlf(crlf ? 1 : 0);
  state.header = lab.header();
  state.columns = state.header.trim().split(',');
  state.varying = lab.varying().split(' ').filter(Boolean);
  state.rows = rows;
  state.written = rows.length;
  state.next = rows.length;
  state.retried = new Set();
  state.ended = '';
  chooseAxes();
  draw();
  showProgress();
}

function csvText() {
  return state.header + state.rows.slice(0, state.written).join('');
}

// ---- Workers ----

function startWorker(slot) {
  const worker = new Worker('sweep_worker.js');
  const entry = { worker, slot, job: null, ready: false, rate: 0 };
  worker.onmessage = (event) => received(entry, event.data);
  worker.onerror = (event) => {
    event.preventDefault();
    lost(entry, event.message || 'an error');
  };
  worker.onmessageerror = () => lost(entry, 'a message that could not be read');
  worker.postMessage({ fragment: state.fragment, crlf: state.crlf });
  state.workers[slot] = entry;
  return entry;
}

function handOut(entry) {
  if (!state.running || entry.job) {
    return;
  }
  const left = state.runs - state.next;
  if (left <= 0) {
    return;
  }
  // About a fifth of a second of work, split evenly near the end.
  const wanted = Math.max(1, Math.floor(entry.rate * 0.2));
  const size = Math.min(wanted, 500, Math.max(1, Math.ceil(left / state.workers.length)));
  give(entry, { first: state.next, end: state.next + size });
  state.next += size;
}

function give(entry, job) {
  entry.job = job;
  entry.since = performance.now();
  entry.worker.postMessage(job);
}

function watch() {
  const now = performance.now();
  for (const entry of state.workers) {
    if (!entry || !entry.job) {
      continue;
    }
    const expected = entry.rate > 0 ? (entry.job.end - entry.job.first) / entry.rate : 0;
    const silent = (now - entry.since) / 1000;
    if (silent > state.watchdogSeconds + 20 * expected) {
      lost(entry, `no answer for ${Math.round(silent)} s`);
    }
  }
}

function received(entry, message) {
  if (message.ready) {
    entry.ready = true;
    handOut(entry);
    return;
  }
  if (!state.running || !entry.job || message.first !== entry.job.first) {
    return;
  }
  message.rows.forEach((row, k) => {
    state.rows[message.first + k] = row;
    addToChart(message.first + k);
  });
  entry.rate = message.rows.length / Math.max(message.ms, 1) * 1000;
  entry.job = null;
  while (state.written < state.runs && state.rows[state.written] !== undefined) {
    ++state.written;
  }
  if (state.written === state.runs) {
    finish('');
    return;
  }
  askIfLong();
  handOut(entry);
  queueDraw();
}

// A Worker that died: its range is run again once by a new Worker; a second loss stops the
// sweep with the finished rows kept.
function lost(entry, why) {
  entry.worker.terminate();
  if (!state.running || state.workers[entry.slot] !== entry) {
    return;
  }
  const job = entry.job;
  entry.job = null;
  // One that dies before its first range would die again: the Workers cannot start here.
  if (!job && !entry.ready) {
    finish(`a Worker could not start (${why}); the sweep stopped`);
    return;
  }
  if (job && state.retried.has(job.first)) {
    finish(`a Worker died twice running runs ${job.first + 1} to ${job.end} of ${state.runs}` +
      ` (${why}); the sweep stopped`);
    return;
  }
  const fresh = startWorker(entry.slot);
  if (job) {
    state.retried.add(job.first);
    give(fresh, job);
  }
}

function run() {
  const fragment = formFragment();
  if (!check(fragment)) {
    return;
  }
  history.replaceState(null, '', `#${fragment}`);
  const runs = lab.runs();
  if (runs > 100000 && !confirm(`This sweep has ${runs} runs: it may take long. Run it?`)) {
    return;
  }
  // A sweep of the same options continues its finished rows; another starts afresh.
  if (fragment.replace(/(^|&)jobs=[^&]*/, '') !== state.fragment.replace(/(^|&)jobs=[^&]*/, '') ||
      state.written === state.runs) {
    takeSweep(fragment, [], state.fragment === fragment ? state.crlf : false);
  } else {
    state.fragment = fragment;
  }
  state.rows.length = state.written;
  state.next = state.written;
  state.running = true;
  state.ended = '';
  state.started = state.written;
  state.startedAt = performance.now();
  state.asked = runs > 100000;
  state.workers = [];
  const count = Math.min(jobs(), state.runs - state.written);
  try {
    for (let slot = 0; slot < count; ++slot) {
      startWorker(slot);
    }
  } catch (error) {
    // Opened from disk, a page may not start Workers: said in one line, as a served page can.
    finish(`no Worker could be started (${error.message}); serve the folder, e.g. scripts/web.sh serve`);
    return;
  }
  state.watchdog = setInterval(watch, 1000);
  buttons();
  showProgress();
  if (state.written === state.runs) {
    finish('');
  }
}

// Ends the sweep: every Worker goes; rows past the first gap are dropped, as the lab's file
// keeps only rows in run order.
function finish(why) {
  state.running = false;
  state.ended = why;
  clearInterval(state.watchdog);
  for (const entry of state.workers) {
    if (entry) {
      entry.worker.terminate();
    }
  }
  state.workers = [];
  state.rows.length = state.written;
  state.next = state.written;
  buttons();
  showProgress();
  rebuildChart();
  draw();
}

function askIfLong() {
  const elapsed = (performance.now() - state.startedAt) / 1000;
  if (state.asked || elapsed < 3) {
    return;
  }
  state.asked = true;
  const left = (state.runs - state.written) / ((state.written - state.started) / elapsed);
  if (left > 15 * 60 && !confirm(`About ${duration(left)} left for this sweep. Go on?`)) {
    finish('stopped');
  }
}

function duration(seconds) {
  if (!Number.isFinite(seconds)) {
    return 'an unknown time';
  }
  if (seconds < 90) {
    return `${Math.ceil(seconds)} s`;
  }
  if (seconds < 90 * 60) {
    return `${Math.round(seconds / 60)} min`;
  }
  return `${(seconds / 3600).toFixed(1)} h`;
}

function showProgress() {
  const why = state.ended;
  const done = state.written;
  let line = `${done} of ${state.runs} runs`;
  if (state.running) {
    const elapsed = (performance.now() - state.startedAt) / 1000;
    const rate = elapsed > 0 ? (done - state.started) / elapsed : 0;
    line += rate > 0
      ? `, ${rate.toFixed(rate < 10 ? 1 : 0)} runs/s, about ${duration((state.runs - done) / rate)} left`
      : ', starting';
  } else if (state.runs && done === state.runs) {
    line += ': done';
  } else if (why) {
    line += `: ${why}; Run sweep continues it`;
  }
  $('progress').textContent = line;
}

function buttons() {
  $('run').disabled = state.running;
  $('stop').disabled = !state.running;
  $('download').disabled = state.running || !state.header;
  $('open').disabled = state.running;
}

// ---- the chart ----

const chart = { column: '', x: '', y: '', cells: new Map(), xs: [], ys: [] };

function field(fields, name) {
  if (POINTS.has(name)) {
    return `${fields[state.columns.indexOf(`${name}_x`)]},${fields[state.columns.indexOf(`${name}_y`)]}`;
  }
  return fields[state.columns.indexOf(name)];
}

function chooseAxes() {
  const results = state.columns.slice(state.columns.indexOf('overridden') + 1);
  const options = (select, names, chosen) => {
    select.replaceChildren(...names.map((name) => new Option(name, name, false, name === chosen)));
  };
  options($('column'), results, results.includes(chart.column) ? chart.column : 'half_reached');
  const [x = '', y = ''] = state.varying;
  options($('x-axis'), state.varying, state.varying.includes(chart.x) ? chart.x : x);
  options($('y-axis'), state.varying, state.varying.includes(chart.y) && chart.y !== $('x-axis').value ? chart.y : y);
  rebuildChart();
}

function rebuildChart() {
  chart.column = $('column').value;
  chart.x = $('x-axis').value;
  chart.y = state.varying.length > 1 ? $('y-axis').value : '';
  chart.cells = new Map();
  chart.xs = [];
  chart.ys = [];
  state.rows.forEach((row, index) => addToChart(index));
}

// A run into its cell: the mean over the runs of the cell that have a value.
function addToChart(index) {
  const fields = state.rows[index].trim().split(',');
  const x = chart.x ? field(fields, chart.x) : '';
  const y = chart.y ? field(fields, chart.y) : '';
  if (!chart.xs.includes(x)) {
    chart.xs.push(x);
  }
  if (!chart.ys.includes(y)) {
    chart.ys.push(y);
  }
  const key = `${x}|${y}`;
  let cell = chart.cells.get(key);
  if (!cell) {
    cell = { x, y, sum: 0, valued: 0, runs: 0, first: index };
    chart.cells.set(key, cell);
  }
  const value = fields[state.columns.indexOf(chart.column)];
  cell.runs += 1;
  cell.first = Math.min(cell.first, index);
  if (value !== '') {
    cell.sum += Number(value);
    cell.valued += 1;
  }
}

function queueDraw() {
  if (state.drawQueued) {
    return;
  }
  state.drawQueued = true;
  setTimeout(() => {
    state.drawQueued = false;
    draw();
    showProgress();
  }, 250);
}

// Viridis, in eight stops.
const STOPS = [[68, 1, 84], [70, 50, 126], [54, 92, 141], [39, 127, 142], [31, 161, 135],
  [74, 193, 109], [160, 218, 57], [253, 231, 37]];

function colour(t) {
  const at = Math.min(Math.max(t, 0), 1) * (STOPS.length - 1);
  const i = Math.min(Math.floor(at), STOPS.length - 2);
  const f = at - i;
  const c = STOPS[i].map((v, k) => Math.round(v + (STOPS[i + 1][k] - v) * f));
  return `rgb(${c.join(',')})`;
}

const SVG = 'http://www.w3.org/2000/svg';
function svg(name, attributes, parent) {
  const node = document.createElementNS(SVG, name);
  for (const [key, value] of Object.entries(attributes)) {
    node.setAttribute(key, value);
  }
  if (parent) {
    parent.appendChild(node);
  }
  return node;
}

function mean(cell) {
  return cell.valued ? cell.sum / cell.valued : null;
}

function cellText(cell) {
  const [, unit] = UNITS[chart.column] || ['', ''];
  const where = [chart.x && `${chart.x} ${cell.x}`, chart.y && `${chart.y} ${cell.y}`]
    .filter(Boolean).join(', ');
  const value = mean(cell);
  const shown = value === null ? `${chart.column} none: not reached` : `${chart.column} ${value.toFixed(1)} ${unit}`;
  const counted = cell.valued === cell.runs ? `${cell.runs} runs` : `${cell.valued} of ${cell.runs} runs with a value`;
  return `${where ? `${where}: ` : ''}${shown} (mean of ${counted})`;
}

function cellLink(cell, parent, text) {
  const link = svg('a', { href: `lab.html#${lab.link(cell.first)}`, 'aria-label': text }, parent);
  svg('title', {}, link).textContent = `${text}; opens its first seed in the lab`;
  const show = () => { $('cell').textContent = text; };
  link.addEventListener('mouseenter', show);
  link.addEventListener('focus', show);
  return link;
}

// Drawn again as rows arrive: a cell that had the focus keeps it in the new chart, so that a
// keyboard user is not thrown out of the chart by each redraw.
function draw() {
  const box = $('chart');
  const focused = box.contains(document.activeElement)
    ? [...box.querySelectorAll('a')].indexOf(document.activeElement) : -1;
  drawChart();
  if (focused >= 0) {
    box.querySelectorAll('a')[focused]?.focus();
  }
}

function drawChart() {
  const box = $('chart');
  box.replaceChildren();
  $('cell').textContent = '';
  $('y-axis').parentElement.hidden = false;
  $('x-axis').hidden = $('y-axis').hidden = state.varying.length === 0;
  $('y-axis').hidden = state.varying.length < 2;
  for (const label of document.querySelectorAll('.choose label')) {
    label.hidden = $(label.htmlFor).hidden;
  }
  if (!state.header) {
    return;
  }
  const cells = [...chart.cells.values()];
  const values = cells.map(mean).filter((v) => v !== null);
  const low = Math.min(...values);
  const high = Math.max(...values);
  const scale = (v) => (high > low ? (v - low) / (high - low) : 0.5);
  const [what, unit] = UNITS[chart.column] || [chart.column, ''];
  if (state.varying.length === 0) {
    const table = document.createElement('table');
    table.innerHTML = '<caption>mean over every run</caption><tr><th>column</th><th>mean</th><th>runs with a value</th></tr>';
    const cell = cells[0];
    for (const name of state.columns.slice(state.columns.indexOf('overridden') + 1)) {
      let sum = 0;
      let count = 0;
      for (const row of state.rows) {
        const value = row.trim().split(',')[state.columns.indexOf(name)];
        if (value !== '') {
          sum += Number(value);
          ++count;
        }
      }
      const tr = table.insertRow();
      tr.insertCell().textContent = `${name} (${(UNITS[name] || ['', ''])[1]})`;
      tr.insertCell().textContent = count ? (sum / count).toFixed(3) : 'none';
      tr.insertCell().textContent = `${count} of ${cell ? cell.runs : 0}`;
    }
    box.appendChild(table);
    return;
  }
  // As wide as the space, so that the text keeps its size on a phone.
  const W = Math.min(Math.max(box.clientWidth || 720, 340), 960);
  const labelW = W < 500 ? 70 : 110;
  const top = 46;
  const plotW = W - labelW - 100;
  const ch = Math.min(Math.max(240 / Math.max(chart.ys.length, 1), 28), 60);
  const root = svg('svg', { viewBox: `0 0 ${W} ${state.varying.length > 1 ? top + ch * chart.ys.length + 68 : 360}`,
    role: 'group', 'aria-label': `${chart.column} (${unit}) over ${chart.x}${chart.y ? ` and ${chart.y}` : ''}` }, box);
  svg('text', { x: 8, y: 18, class: 'title' }, root).textContent = `${chart.column} (${unit}), mean over the seeds`;
  svg('text', { x: 8, y: 36, class: 'tick' }, root).textContent = what;
  if (state.varying.length === 1) {
    const H = 360;
    const plotH = H - top - 70;
    const xAt = (i) => labelW + (chart.xs.length > 1 ? (i * plotW) / (chart.xs.length - 1) : plotW / 2);
    const yAt = (v) => top + plotH - scale(v) * plotH;
    svg('line', { x1: labelW, y1: top + plotH, x2: labelW + plotW, y2: top + plotH, class: 'axis' }, root);
    svg('line', { x1: labelW, y1: top, x2: labelW, y2: top + plotH, class: 'axis' }, root);
    svg('text', { x: labelW - 6, y: top + 10, class: 'tick end' }, root).textContent = values.length ? high.toFixed(1) : '';
    svg('text', { x: labelW - 6, y: top + plotH, class: 'tick end' }, root).textContent = values.length ? low.toFixed(1) : '';
    svg('text', { x: 8, y: top + plotH / 2, class: 'tick' }, root).textContent = unit;
    svg('text', { x: labelW + plotW / 2, y: H - 12, class: 'tick middle' }, root).textContent = chart.x;
    const points = [];
    chart.xs.forEach((x, i) => {
      const cell = chart.cells.get(`${x}|`);
      svg('text', { x: xAt(i), y: top + plotH + 18, class: 'tick middle' }, root).textContent = x;
      const value = cell && mean(cell);
      if (value === null || value === undefined) {
        return;
      }
      points.push(`${xAt(i)},${yAt(value)}`);
      const link = cellLink(cell, root, cellText(cell));
      svg('circle', { cx: xAt(i), cy: yAt(value), r: 7, fill: colour(scale(value)), class: 'cell' }, link);
    });
    root.insertBefore(svg('polyline', { points: points.join(' '), class: 'line' }), root.querySelector('a'));
    return;
  }
  const cw = plotW / chart.xs.length;
  chart.ys.forEach((y, j) => {
    svg('text', { x: labelW - 6, y: top + j * ch + ch / 2 + 5, class: 'tick end' }, root).textContent = y;
  });
  chart.xs.forEach((x, i) => {
    svg('text', { x: labelW + i * cw + cw / 2, y: top + chart.ys.length * ch + 18, class: 'tick middle' }, root).textContent = x;
  });
  svg('text', { x: labelW + plotW / 2, y: top + chart.ys.length * ch + 38, class: 'tick middle' }, root).textContent = chart.x;

  svg('text', { x: 8, y: top + chart.ys.length * ch / 2, class: 'tick' }, root).textContent = chart.y;
  chart.ys.forEach((y, j) => chart.xs.forEach((x, i) => {
    const cell = chart.cells.get(`${x}|${y}`);
    if (!cell) {
      return;
    }
    const value = mean(cell);
    const text = cellText(cell);
    const link = cellLink(cell, root, text);
    svg('rect', { x: labelW + i * cw + 1, y: top + j * ch + 1, width: cw - 2, height: ch - 2,
      fill: value === null ? '#444' : colour(scale(value)), class: 'cell' }, link);
  }));
  // The colour bar: the range of the values drawn.
  const barX = labelW + plotW + 20;
  const barH = chart.ys.length * ch;
  const gradient = svg('linearGradient', { id: 'bar', x1: 0, y1: 1, x2: 0, y2: 0 }, svg('defs', {}, root));
  STOPS.forEach((c, k) => svg('stop', { offset: k / (STOPS.length - 1), 'stop-color': `rgb(${c.join(',')})` }, gradient));
  svg('rect', { x: barX, y: top, width: 14, height: barH, fill: 'url(#bar)' }, root);
  svg('text', { x: barX + 18, y: top + 10, class: 'tick' }, root).textContent = values.length ? high.toFixed(1) : '';
  svg('text', { x: barX + 18, y: top + barH, class: 'tick' }, root).textContent = values.length ? low.toFixed(1) : '';
  svg('text', { x: barX, y: top + barH + 18, class: 'tick' }, root).textContent = unit;
  if (cells.some((cell) => mean(cell) === null)) {
    svg('rect', { x: labelW, y: top + barH + 46, width: 14, height: 14, fill: '#444' }, root);
    svg('text', { x: labelW + 20, y: top + barH + 58, class: 'tick' }, root).textContent = 'not reached in any run';
  }
}

// ---- files ----

function download() {
  const blob = new Blob([csvText()], { type: 'text/csv' });
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = 'sweep.csv';
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// A file of this sweep: checked by the lab as --resume checks it, then shown and continued.
async function openFile(file) {
  const fragment = formFragment();
  if (!check(fragment)) {
    return;
  }
  const text = await file.text();
  if (!lab.check(text)) {
    setError('', `${file.name}: ${lab.message()}`);
    return;
  }
  const rows = text.match(/[^\n]*\n/g) || [];
  history.replaceState(null, '', `#${fragment}`);
  takeSweep(fragment, rows.slice(1, 1 + lab.checkedRows()), lab.checkedCrlf() === 1);
  buttons();
}

// ---- start ----

function bind(module) {
  const checkText = module.cwrap('sweep_check', 'number', ['number']);
  lab = {
    set: module.cwrap('sweep_set', 'number', ['string']),
    message: module.cwrap('sweep_message', 'string', []),
    key: module.cwrap('sweep_key', 'string', []),
    runs: module.cwrap('sweep_runs', 'number', []),
    jobs: module.cwrap('sweep_jobs', 'number', []),
    varying: module.cwrap('sweep_varying', 'string', []),
    crlf: module.cwrap('sweep_crlf', null, ['number']),
    header: module.cwrap('sweep_header', 'string', []),
    link: module.cwrap('sweep_lab_link', 'string', ['number']),
    // A whole file is too big for the stack that cwrap's strings use.
    check: (text) => {
      const size = module.lengthBytesUTF8(text) + 1;
      const at = module._malloc(size);
      module.stringToUTF8(text, at, size);
      try {
        return checkText(at);
      } finally {
        module._free(at);
      }
    },
    checkedRows: module.cwrap('sweep_checked_rows', 'number', []),
    checkedCrlf: module.cwrap('sweep_checked_crlf', 'number', []),
  };
}

async function main() {
  bind(await startSweep());
  const fragment = location.hash.slice(1);
  if (fragment) {
    fillForm(fragment);
  }
  $('options').addEventListener('submit', (event) => {
    event.preventDefault();
    run();
  });
  $('stop').addEventListener('click', () => finish('stopped'));
  $('download').addEventListener('click', download);
  $('open').addEventListener('change', () => {
    if ($('open').files[0]) {
      openFile($('open').files[0]);
    }
    $('open').value = '';
  });
  document.addEventListener('dragover', (event) => event.preventDefault());
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    if (!state.running && event.dataTransfer.files[0]) {
      openFile(event.dataTransfer.files[0]);
    }
  });
  for (const id of ['column', 'x-axis', 'y-axis']) {
    $(id).addEventListener('change', () => {
      rebuildChart();
      draw();
    });
  }
  window.addEventListener('hashchange', () => {
    if (!state.running) {
      fillForm(location.hash.slice(1));
    }
  });
  window.addEventListener('beforeunload', (event) => {
    if (state.running) {
      event.preventDefault();
      event.returnValue = '';
    }
  });
  buttons();
  document.body.dataset.ready = 'true';
}

// For the tests: the state, and a Worker lost as a crash would lose it.
window.flyswarmSweep = {
  state,
  csv: csvText,
  loseWorker: (slot) => {
    const entry = state.workers[slot];
    if (entry) {
      lost(entry, 'terminated');
    }
  },
};

main().catch((error) => {
  // Opened from disk, the browser may refuse to load the module.
  $('error').textContent = `the page could not load its WebAssembly (${error.message || error}); ` +
    'serve the folder, e.g. scripts/web.sh serve';
  $('run').disabled = true;
});

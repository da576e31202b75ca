// SPDX-License-Identifier: MIT
// The lab page's Worker: the lab's WebAssembly module (web/page.cpp, the viewer of `flyswarm-lab
// watch`) steps the run here, off the page's thread, back to back when unpaced or at the pace;
// it never touches the page. It takes the page's actions as messages and answers each with
// what the viewer says; while the run plays it sends the picture (the RGBA rows of its box of
// changes, transferred) with the viewer's texts, one at a time: the next only after the page
// said it put the last one into its canvas, so that the queue never floods.
'use strict';
// The single file inlines the module before this script; served, it lies beside it.
if (typeof startLab === 'undefined') {
  importScripts('flyswarm-lab.js');
}

// A task of frames lasts about this long, so that the page's messages keep their turn within
// an animation frame; shorter tasks cost the run a tenth of its frames in the benchmark.
const SLICE_MS = 16;
// The status line, as the watch's, at most ten times a second while the run plays; the
// picture's spoken label once a second.
const STATUS_MS = 100;
const LABEL_MS = 1000;
const SCENARIO_KEYS = ['hunger', 'fear', 'flies', 'start', 'dung', 'eater'];

// A whole picture's RGBA bytes. The page gives each picture's buffer back once it put it, and
// the next picture goes out in it: no new buffer a picture for the collector to clear up.
const PICTURE_BYTES = 640 * 480 * 4;
const spares = [];

let lab = null;
let api = null;
// The page put the last picture sent while playing, and takes another.
let wanted = true;
let statusDue = 0;
let labelDue = 0;
const said = { status: '', label: '' };
// The plot rows sent so far: how many, and the module's count of clearings and thinnings then.
let rowsSent = 0;
let rowsEpoch = -1;

// What the viewer says about the run: sent with every picture and every answer.
function state(now, every) {
  const running = api.running() === 1;
  const paused = api.paused() === 1;
  if (every || paused || !running || now >= statusDue) {
    said.status = running ? api.status() : '';
    statusDue = now + STATUS_MS;
  }
  if (every || paused || !running || now >= labelDue) {
    said.label = api.pictureLabel();
    labelDue = now + LABEL_MS;
  }
  const out = { running, paused, label: said.label, message: api.message() };
  if (running) {
    Object.assign(out, { frame: api.frame(), title: api.title(), status: said.status,
      paceText: api.paceText(), paceWords: api.paceWords(), rung: api.rung(),
      progress: api.progress(), link: api.link(), pngName: api.pngName() });
  }
  return out;
}

// The rows added since the last message; all of them after the module cleared or thinned them.
function newRows() {
  const epoch = api.rowsEpoch();
  const count = api.rowCount();
  const all = epoch !== rowsEpoch;
  const from = all ? 0 : rowsSent;
  rowsEpoch = epoch;
  rowsSent = count;
  if (!all && from === count) {
    return null;
  }
  const values = new Float64Array(lab.HEAPF64.buffer, api.rows(), count * 6).slice(from * 6);
  return { all, values };
}

// The picture, when the run has a new one: null when it has none.
function takePicture() {
  if (api.show() !== 1) {
    return null;
  }
  const box = new Int32Array(lab.HEAP32.buffer, api.pictureBox(), 4).slice();
  if (box[2] === 0) {
    return { x: 0, y: 0, width: 0, height: 0 };
  }
  const bytes = box[2] * box[3] * 4;
  const pixels = new Uint8ClampedArray(spares.pop() || new ArrayBuffer(PICTURE_BYTES), 0, bytes);
  pixels.set(new Uint8ClampedArray(lab.HEAPU8.buffer, api.pictureRgba(), bytes));
  return { x: box[0], y: box[1], width: box[2], height: box[3], pixels };
}

// A message to the page: the picture if any, the new rows and the viewer's texts.
function post(out, picture, every) {
  const transfer = [];
  if (picture) {
    out.picture = picture;
    if (picture.pixels) {
      transfer.push(picture.pixels.buffer);
    }
  }
  const rows = newRows();
  if (rows) {
    out.rows = rows;
    transfer.push(rows.values.buffer);
  }
  out.state = state(performance.now(), every);
  self.postMessage(out, transfer);
}

// The frames run in tasks of their own: a message to ourselves has no minimum delay, and the
// page's messages are taken between two of them.
const channel = new MessageChannel();
let timer = 0;
let posted = false;
channel.port1.onmessage = () => {
  posted = false;
  const wait = api.tick(SLICE_MS);
  const picture = wanted ? takePicture() : null;
  if (picture) {
    wanted = false;
    post({ playing: true }, picture, false);
  }
  schedule(wait);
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

function fields() {
  const out = { seed: api.field('seed') };
  const drawn = {};
  for (const key of SCENARIO_KEYS) {
    out[key] = api.field(key);
    drawn[key] = api.drawn(key);
  }
  return { values: out, drawn };
}

// The page's actions: each answers with what is left for the page to do, if anything.
const ACTIONS = {
  start: ({ fragment, pause }) => {
    const ok = api.start(fragment) === 1;
    if (pause) {
      api.pause();
    }
    return { ok, fields: fields() };
  },
  restart: ({ fields: text }) => ({ ok: api.restart(text) === 1, fields: fields() }),
  key: ({ key, keypad }) => ({ answer: api.key(key, keypad) }),
  pauseButton: () => { api.pauseButton(); },
  pause: () => { api.pause(); },
  newSeed: () => ({ answer: api.newSeedButton() }),
  rung: ({ index }) => { api.setRung(index); },
  stop: () => { api.stop(); },
  hidden: ({ hidden }) => { api.hidden(hidden ? 1 : 0); },
  fit: ({ width, height, ratio }) => ({ fit: lab._flyswarm_canvas_fit(width, height, ratio) }),
  csv: () => ({ csv: api.csv(), name: api.csvName() }),
  flies: () => ({ flies: api.flies() }),
  frame: () => ({ frame: api.frame() }),
};

self.onmessage = (event) => {
  const { id, action, spare } = event.data;
  if (spare && spares.length < 4) {
    spares.push(spare);
  }
  if (action === 'spare') {
    return;
  }
  if (action === 'shown') {
    // The page put the last picture: the next may go.
    wanted = true;
    schedule(0);
    return;
  }
  const result = ACTIONS[action](event.data) || {};
  post({ id, result }, takePicture(), true);
  schedule(0);
};

startLab().then((module) => {
  lab = module;
  const call = (name, result, args = []) => lab.cwrap(name, result, args);
  api = {
    start: call('page_start', 'number', ['string']),
    restart: call('page_restart', 'number', ['string']),
    key: call('page_key', 'number', ['string', 'number']),
    keys: call('page_keys', 'string'),
    pauseButton: call('page_pause_button', null),
    pause: call('page_pause', null),
    newSeedButton: call('page_new_seed_button', 'number'),
    rungs: call('page_rungs', 'number'),
    rung: call('page_rung', 'number'),
    setRung: call('page_set_rung', null, ['number']),
    tick: call('page_tick', 'number', ['number']),
    show: call('page_show', 'number'),
    pictureBox: call('page_picture_box', 'number'),
    pictureRgba: call('page_picture_rgba', 'number'),
    rowCount: call('page_row_count', 'number'),
    rows: call('page_rows', 'number'),
    rowsEpoch: call('page_rows_epoch', 'number'),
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
  self.postMessage({ ready: { keys: JSON.parse(api.keys()), rungs: api.rungs() } });
}, (error) => {
  self.postMessage({ failed: String(error) });
});

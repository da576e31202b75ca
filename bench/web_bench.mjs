// SPDX-License-Identifier: MIT
// The pages' budgets, measured: bytes over the wire (gzip), navigation start to the first
// picture in headless Chromium, and unpaced frames a second in the pages against the native
// `flyswarm-lab record` for the same seed and frames, one after the other; the lab page against
// its own module stepped in a plain loop, the two taking turns in one run; and how long a key
// and a click on the unpaced lab page wait for their answer. Writes JSON.
//
//   node web_bench.mjs --site DIR --npm DIR --lab FLYSWARM_LAB [--runs N] [--seconds S]
//       [--seeds S,S...] [--rounds N] [--answers N] [--json FILE]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, serve, tempDir, waitFor } from '../tests/web/harness.mjs';

const PAGES = {
  program: ['index.html', 'program.js', 'style.css', 'flyswarm.js', 'flyswarm.wasm'],
  lab: ['lab.html', 'lab.js', 'lab_worker.js', 'style.css', 'uPlot.iife.min.js', 'uPlot.min.css',
    'flyswarm-lab.js', 'flyswarm-lab.wasm'],
};

function args() {
  const out = { runs: '20', seconds: '4', seeds: '20,21,12', rounds: '3', answers: '10' };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    out[argv[i].replace(/^--/, '')] = argv[i + 1];
  }
  return out;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const mid = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[mid] : (sorted[mid - 1] + sorted[mid]) / 2;
}

function wireBytes(site) {
  const result = {};
  for (const [page, files] of Object.entries(PAGES)) {
    const sizes = Object.fromEntries(files.map((f) =>
      [f, zlib.gzipSync(fs.readFileSync(path.join(site, f)), { level: 9 }).length]));
    result[page] = { gzip_bytes: Object.values(sizes).reduce((a, b) => a + b, 0), files: sizes };
  }
  return result;
}

// The time of the first picture put into the canvas, from the navigation's start.
const FIRST_PICTURE = `(() => {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...a) {
    if (window.firstPictureMs === undefined) window.firstPictureMs = performance.now();
    return put.apply(this, a);
  };
})();`;

async function firstPicture(browser, url, runs) {
  const times = [];
  for (let i = 0; i < runs; ++i) {
    const context = await browser.newContext();
    await context.addInitScript(FIRST_PICTURE);
    const page = await context.newPage();
    await page.goto(url);
    times.push(await waitFor('the first picture', () => page.evaluate(() => window.firstPictureMs)));
    await context.close();
  }
  return { median_ms: median(times), min_ms: Math.min(...times), max_ms: Math.max(...times), runs };
}

function nativeRate(lab, seed, frames, temp) {
  const png = path.join(temp, 'native.png');
  const start = process.hrtime.bigint();
  const run = spawnSync(lab, ['record', '--seed', seed, '--frames', String(frames), '--png', png]);
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  if (run.status !== 0) {
    throw new Error(`record: status ${run.status}: ${run.stderr}`);
  }
  return frames / seconds;
}

// The program page, unpaced as it always is: frames and times from its title's updates.
async function programRate(browser, url, seconds) {
  const page = await browser.newPage();
  await page.goto(url);
  const sample = async () => {
    const t = await page.title();
    const m = /seed (\d+) \u00b7 frame (\d+)/.exec(t);
    return m ? { seed: m[1], frame: Number(m[2]), ms: Date.now() } : null;
  };
  const first = await waitFor('a frame count in the title', sample);
  let last = first;
  const end = Date.now() + seconds * 1000;
  while (Date.now() < end) {
    await new Promise((r) => setTimeout(r, 20));
    const now = await sample();
    if (now && now.frame !== last.frame) {
      last = now;
    }
  }
  await page.close();
  return { seed: first.seed, frames: last.frame - first.frame,
    fps: ((last.frame - first.frame) * 1000) / (last.ms - first.ms) };
}

async function labRate(browser, url, seed, seconds) {
  const page = await browser.newPage();
  await page.goto(`${url}#seed=${seed}&fps=max`);
  const frame = () => page.evaluate(() => window.flyswarmLab && window.flyswarmLab.view.shownFrame);
  await waitFor('the lab running', async () => (await frame()) > 0);
  const f0 = await frame();
  const t0 = Date.now();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const f1 = await frame();
  const t1 = Date.now();
  const flies = Number(await page.locator('#flies').getAttribute('placeholder'));
  await page.close();
  return { seed, flies, frames: f1 - f0, fps: ((f1 - f0) * 1000) / (t1 - t0) };
}

// The lab's module alone in a document of the site (its style sheet, shown as text: the same
// origin, so that the module may fetch its .wasm, and no page script):
// started unpaced, stepped for `seconds` in a loop that gives the browser no turn and shows the
// picture about 60 times a second, as the program's loop does. What the page could reach if
// nothing else shared its thread.
async function plainRate(browser, url, seed, seconds) {
  const page = await browser.newPage();
  await page.goto(`${url}style.css`);
  const result = await page.evaluate(async ({ seed, seconds }) => {
    const canvas = document.createElement('canvas');
    canvas.id = 'screen';
    document.body.appendChild(canvas);
    await new Promise((loaded, failed) => {
      const script = document.createElement('script');
      script.src = 'flyswarm-lab.js';
      script.onload = loaded;
      script.onerror = () => failed(new Error('flyswarm-lab.js did not load'));
      document.head.appendChild(script);
    });
    const lab = await startLab();
    const start = lab.cwrap('page_start', 'number', ['string']);
    const tick = lab.cwrap('page_tick', 'number', ['number']);
    const take = lab.cwrap('page_show', 'number');
    const pictureBox = lab.cwrap('page_picture_box', 'number');
    const pictureRgba = lab.cwrap('page_picture_rgba', 'number');
    const frame = lab.cwrap('page_frame', 'number');
    canvas.width = 640;
    canvas.height = 480;
    const context = canvas.getContext('2d', { alpha: false });
    // The picture into the canvas, as the page puts what its Worker sends.
    const show = () => {
      if (take() !== 1) {
        return;
      }
      const [x, y, w, h] = new Int32Array(lab.HEAP32.buffer, pictureBox(), 4);
      if (w > 0) {
        const pixels = new Uint8ClampedArray(lab.HEAPU8.buffer, pictureRgba(), w * h * 4).slice();
        context.putImageData(new ImageData(pixels, w, h), x, y);
      }
    };
    if (start(`seed=${seed}&fps=max`) !== 1) {
      throw new Error(`the module refused seed ${seed}`);
    }
    tick(16);
    show();
    const f0 = frame();
    const t0 = performance.now();
    while (performance.now() - t0 < seconds * 1000) {
      tick(16);
      show();
    }
    return { frames: frame() - f0, ms: performance.now() - t0 };
  }, { seed, seconds });
  await page.close();
  return { seed, frames: result.frames, fps: (result.frames * 1000) / result.ms };
}

// The lab page unpaced, and the module alone, taking turns `rounds` times for each seed, so
// that a busy machine weighs on both alike.
async function pageAgainstPlain(browser, url, seeds, seconds, rounds) {
  const result = [];
  for (const seed of seeds) {
    const turns = [];
    for (let i = 0; i < rounds; ++i) {
      const lab = await labRate(browser, `${url}lab.html`, seed, seconds);
      const plain = await plainRate(browser, url, seed, seconds);
      turns.push({ page_fps: lab.fps, plain_fps: plain.fps, ratio: lab.fps / plain.fps });
    }
    result.push({ seed, rounds: turns,
      median_ratio: median(turns.map((t) => t.ratio)),
      min_ratio: Math.min(...turns.map((t) => t.ratio)) });
  }
  return result;
}

// From a key or a click on the unpaced lab page to the first animation frame after the page
// showed its answer (the pause button says "resume", or "pause" again): the input's own time
// stamp, so that the wait before the page's thread took it counts too.
const ANSWER_WATCH = `(() => {
  window.benchAnswers = [];
  let since = -1;
  const took = (event) => { if (since < 0) { since = event.timeStamp; } };
  window.addEventListener('keydown', took, true);
  window.addEventListener('pointerdown', took, true);
  new MutationObserver(() => {
    if (since < 0) { return; }
    const from = since;
    since = -1;
    requestAnimationFrame(() => window.benchAnswers.push(performance.now() - from));
  }).observe(document.getElementById('pause'), { childList: true, characterData: true, subtree: true });
})();`;

async function answerTimes(browser, url, seed, count) {
  const page = await browser.newPage();
  await page.goto(`${url}lab.html#seed=${seed}&fps=max`);
  const frame = () => page.evaluate(() => window.flyswarmLab && window.flyswarmLab.view.shownFrame);
  await waitFor('the lab running', async () => (await frame()) > 0);
  await page.evaluate(ANSWER_WATCH);
  const times = { key: [], click: [] };
  const box = await page.locator('#pause').boundingBox();
  for (let i = 0; i < count * 2; ++i) {
    // Pause and play again, by turns with Space on the page and a click on the button; each
    // pause is measured from a running page, after it ran a while.
    await page.waitForTimeout(300);
    const kind = i % 2 ? 'click' : 'key';
    const before = await page.evaluate(() => window.benchAnswers.length);
    if (kind === 'key') {
      await page.evaluate(() => document.activeElement && document.activeElement.blur());
      await page.keyboard.press(' ');
    } else {
      await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
    }
    await waitFor('the answer', async () =>
      (await page.evaluate(() => window.benchAnswers.length)) > before);
    times[kind].push(await page.evaluate(() => window.benchAnswers.at(-1)));
    // Back to running, not measured.
    await page.evaluate(() => { if (document.getElementById('pause').textContent === 'resume') {
      document.getElementById('pause').click(); } });
    await page.evaluate(() => window.benchAnswers.pop());
  }
  await page.close();
  const sum = (list) => ({ median_ms: median(list), max_ms: Math.max(...list), count: list.length });
  return { seed, key: sum(times.key), click: sum(times.click) };
}

async function main() {
  const a = args();
  const result = { bytes: wireBytes(a.site) };
  const site = await serve(a.site);
  const browser = await launch(a.npm);
  const temp = tempDir();
  try {
    result.first_picture = {
      program: await firstPicture(browser, `${site.url}index.html`, Number(a.runs)),
      lab: await firstPicture(browser, `${site.url}lab.html#seed=12`, Number(a.runs)),
    };
    const seconds = Number(a.seconds);
    const program = await programRate(browser, `${site.url}index.html`, seconds);
    const programNative = nativeRate(a.lab, program.seed, program.frames, temp);
    // The lab page for the program's seed, and for seeds of a fixed number of flies (the
    // program's seed draws from 1 to 499, and the speed depends on the number).
    result.unpaced = {
      program_page: { ...program, native_fps: programNative, ratio: program.fps / programNative },
      lab_page: [],
    };
    for (const seed of [program.seed, ...a.seeds.split(',')]) {
      const lab = await labRate(browser, `${site.url}lab.html`, seed, seconds);
      const native = nativeRate(a.lab, seed, lab.frames, temp);
      result.unpaced.lab_page.push({ ...lab, native_fps: native, ratio: lab.fps / native });
      if (seed === program.seed) {
        result.unpaced.program_page.flies = lab.flies;
      }
    }
    result.unpaced.lab_page_against_plain_loop = await pageAgainstPlain(browser, site.url,
      a.seeds.split(','), seconds, Number(a.rounds));
    result.unpaced.answer = await answerTimes(browser, site.url, a.seeds.split(',')[0],
      Number(a.answers));
  } finally {
    await browser.close();
    await site.close();
    fs.rmSync(temp, { recursive: true, force: true });
  }
  const text = JSON.stringify(result, null, 2);
  if (a.json) {
    fs.writeFileSync(a.json, text + '\n');
  }
  console.log(text);
}

await main();

// SPDX-License-Identifier: MIT
// The pages' budgets, measured: bytes over the wire (gzip), navigation start to the first
// picture in headless Chromium, and unpaced frames a second in the pages against the native
// `flyswarm-lab record` for the same seed and frames, one after the other. Writes JSON.
//
//   node web_bench.mjs --site DIR --npm DIR --lab FLYSWARM_LAB [--runs N] [--seconds S]
//       [--seeds S,S...] [--json FILE]
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, serve, tempDir, waitFor } from '../tests/web/harness.mjs';

const PAGES = {
  program: ['index.html', 'program.js', 'style.css', 'flyswarm.js', 'flyswarm.wasm'],
  lab: ['lab.html', 'lab.js', 'style.css', 'uPlot.iife.min.js', 'uPlot.min.css',
    'flyswarm-lab.js', 'flyswarm-lab.wasm'],
};

function args() {
  const out = { runs: '20', seconds: '4', seeds: '20,21,12' };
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

// SPDX-License-Identifier: MIT
// The sweep page's speed in headless Chromium: runs a second with J = 1, 2, 4, 8 Workers against
// one Worker, and one Worker against the wasm build's own loop over the same runs (the row
// function called in a plain loop on the page, no Worker, no messages). The same sweep each
// time, alternated, the best of --rounds. With --big, also a sweep of 100,000 runs of 300
// frames with J = --big Workers: the peak resident set of the page's renderer process and the
// page's JavaScript heap. Writes JSON.
//
//   node web_sweep_bench.mjs --site DIR --npm DIR [--sweep FRAGMENT] [--rounds N] [--big J]
//       [--json FILE]
import fs from 'node:fs';
import os from 'node:os';
import { launch, serve, waitFor } from '../tests/web/harness.mjs';

function args() {
  // Long enough (about 15 s of one Worker) that the Workers' start and the last ranges do not
  // hide the rate with 8 of them: 240 runs took 0.7 s there.
  const out = { sweep: 'seeds=1..200&frames=2000&hunger=0.2,0.5,0.8&fear=0.2,0.8', rounds: '2' };
  const argv = process.argv.slice(2);
  for (let i = 0; i < argv.length; i += 2) {
    out[argv[i].replace(/^--/, '')] = argv[i + 1];
  }
  return out;
}

// Runs a second of the page's sweep with `jobs` Workers, from Run sweep to the last row.
async function pageRate(browser, url, fragment, jobs) {
  const page = await browser.newPage();
  await page.goto(`${url}sweep.html#${fragment}&jobs=${jobs}`);
  await waitFor('the page', () => page.evaluate(() => document.body.dataset.ready));
  const started = await page.evaluate(() => {
    document.getElementById('run').click();
    return performance.now();
  });
  await waitFor('the sweep', () => page.evaluate(() =>
    !window.flyswarmSweep.state.running && window.flyswarmSweep.state.written > 0), 1800000);
  const [ended, runs] = await page.evaluate(() => [performance.now(), window.flyswarmSweep.state.written]);
  await page.close();
  return runs / ((ended - started) / 1000);
}

// The same runs through the wasm's row function in a plain loop on the page.
async function loopRate(browser, url, fragment) {
  const page = await browser.newPage();
  await page.goto(`${url}sweep.html`);
  await waitFor('the page', () => page.evaluate(() => document.body.dataset.ready));
  const rate = await page.evaluate(async (f) => {
    const module = await startSweep();
    module.cwrap('sweep_set', 'number', ['string'])(f);
    const runs = module.cwrap('sweep_runs', 'number', [])();
    const row = module.cwrap('sweep_row_text', 'string', ['number']);
    const started = performance.now();
    for (let i = 0; i < runs; ++i) {
      row(i);
    }
    return runs / ((performance.now() - started) / 1000);
  }, fragment);
  await page.close();
  return rate;
}

// The proportional set sizes of the browser's renderer processes (resident pages, the shared
// ones divided among their sharers), in MB by pid: the page and its Workers (threads of the
// page's renderer) live in one of them.
async function rendererMegabytes(cdp) {
  const { processInfo } = await cdp.send('SystemInfo.getProcessInfo');
  const out = new Map();
  for (const { id, type } of processInfo) {
    if (type !== 'renderer') {
      continue;
    }
    try {
      const rss = /\nPss:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${id}/smaps_rollup`, 'utf8'));
      out.set(id, Math.round(Number(rss[1]) / 1024));
    } catch {
      // Ended between the list and the read.
    }
  }
  return out;
}

// 100,000 runs of 300 frames with `jobs` Workers: the peak size of the page's renderer
// (sampled each second: the page, its rows and its Workers' wasm memories), against a blank
// page's renderer, and the page's own JavaScript heap at the end (the rows kept for Download and
// the chart).
async function bigSweep(browser, url, jobs) {
  const cdp = await browser.newBrowserCDPSession();
  const blank = await browser.newPage();
  const blankMb = Math.max(...(await rendererMegabytes(cdp)).values());
  await blank.close();
  const page = await browser.newPage();
  page.on('dialog', (dialog) => dialog.accept());
  await page.goto(`${url}sweep.html#seeds=1..20000&frames=300&hunger=0.2,0.4,0.6,0.8,0.9&jobs=${jobs}`);
  await waitFor('the page', () => page.evaluate(() => document.body.dataset.ready));
  const pageCdp = await page.context().newCDPSession(page);
  await pageCdp.send('Performance.enable');
  const heap = async () => {
    const { metrics } = await pageCdp.send('Performance.getMetrics');
    return Math.round(metrics.find((m) => m.name === 'JSHeapUsedSize').value / 1048576);
  };
  const before = await rendererMegabytes(cdp);
  const heapBefore = await heap();
  let peak = 0;
  const started = Date.now();
  await page.evaluate(() => document.getElementById('run').click());
  await waitFor('the big sweep', async () => {
    // The largest renderer is the page's: the others hold blank pages.
    peak = Math.max(peak, ...(await rendererMegabytes(cdp)).values());
    return page.evaluate(() => !window.flyswarmSweep.state.running && window.flyswarmSweep.state.written > 0);
  }, 3600000);
  const seconds = (Date.now() - started) / 1000;
  const after = await rendererMegabytes(cdp);
  const result = { jobs, blank_renderer_mb: blankMb, runs: await page.evaluate(() => window.flyswarmSweep.state.written),
    seconds: Math.round(seconds),
    renderer_mb_before: Math.max(...before.values()), renderer_mb_peak: peak,
    renderer_mb_after: Math.max(...after.values()),
    js_heap_mb_before: heapBefore, js_heap_mb_after: await heap(),
    csv_mb: Number(((await page.evaluate(() => window.flyswarmSweep.csv().length)) / 1048576).toFixed(1)) };
  await page.close();
  await cdp.detach();
  return result;
}

async function main() {
  const a = args();
  const site = await serve(a.site);
  const browser = await launch(a.npm);
  const best = { loop: 0 };
  try {
    for (let round = 0; round < Number(a.rounds); ++round) {
      best.loop = Math.max(best.loop, await loopRate(browser, site.url, a.sweep));
      for (const jobs of [1, 2, 4, 8]) {
        best[jobs] = Math.max(best[jobs] || 0, await pageRate(browser, site.url, a.sweep, jobs));
      }
    }
    if (a.big) {
      best.big = await bigSweep(browser, site.url, Number(a.big));
    }
  } finally {
    await browser.close();
    await site.close();
  }
  const result = {
    sweep: a.sweep,
    cores: os.availableParallelism ? os.availableParallelism() : os.cpus().length,
    load_average: os.loadavg().map((l) => Number(l.toFixed(2))),
    wasm_loop_runs_per_s: Number(best.loop.toFixed(2)),
    one_worker_of_loop: Number((best[1] / best.loop).toFixed(3)),
    workers: Object.fromEntries([1, 2, 4, 8].map((j) => [j, {
      runs_per_s: Number((best[j] || 0).toFixed(2)), of_one_worker: Number(((best[j] || 0) / best[1]).toFixed(2)),
      of_ideal: Number(((best[j] || 0) / best[1] / j).toFixed(2)) }])),
    ...(best.big ? { big_sweep: best.big } : {}),
  };
  const text = JSON.stringify(result, null, 2);
  console.log(text);
  if (a.json) {
    fs.writeFileSync(a.json, `${text}\n`);
  }
}

await main();

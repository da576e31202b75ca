// SPDX-License-Identifier: MIT
// The sweep page in headless Chromium against the native lab: its downloaded CSV against
// `flyswarm-lab sweep` (1 and 4 Workers), a stopped sweep continued by `sweep --resume`, lost
// Workers, bad fragments in the lab's own words, files opened and checked, and the links of
// the heat map's cells into the lab page.
//
//   node sweep_test.mjs --site DIR --npm DIR --lab FLYSWARM_LAB [--shot FILE] -k CASE
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { check, runCase, runLab, waitFor } from './harness.mjs';

// A small grid: 3 seeds x 2 hungers x 2 fears x 2 numbers of flies, and two start points.
const GRID = {
  fragment: 'seeds=4..6&frames=1500&hunger=0.2,0.9&fear=0.1,0.7&flies=30,200',
  args: ['--seeds', '4..6', '--frames', '1500', '--hunger', '0.2,0.9', '--fear', '0.1,0.7',
    '--flies', '30,200'],
};
const POINTS = {
  fragment: 'seeds=9..10&frames=800&start=100,100&start=400,300&dung=250,200',
  args: ['--seeds', '9..10', '--frames', '800', '--start', '100,100', '--start', '400,300',
    '--dung', '250,200'],
};
// Long enough to be stopped half-way on a busy machine.
const LONG = {
  fragment: 'seeds=1..40&frames=2000&hunger=0.3,0.8&fear=0.2,0.6',
  args: ['--seeds', '1..40', '--frames', '2000', '--hunger', '0.3,0.8', '--fear', '0.2,0.6'],
};

function labSweep(ctx, sweep, name, extra = []) {
  const file = path.join(ctx.temp, name);
  runLab(ctx.lab, ['sweep', ...sweep.args, '--jobs', '2', ...extra, '--csv', file]);
  return fs.readFileSync(file, 'utf8');
}

async function sweepPage(ctx, fragment, viewport) {
  const page = await ctx.browser.newPage(viewport ? { viewport } : {});
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  // Confirmations are accepted; leaving the page during a sweep is not.
  page.dialogs = [];
  page.on('dialog', (dialog) => {
    page.dialogs.push(dialog.type());
    return dialog.type() === 'beforeunload' || page.refuse ? dialog.dismiss() : dialog.accept();
  });
  await page.goto(`${ctx.url}sweep.html#${fragment}`);
  await waitFor('the sweep page to be ready', () => page.evaluate(() => document.body.dataset.ready));
  return page;
}

const sweepState = (page) => page.evaluate(() => {
  const s = window.flyswarmSweep.state;
  return { running: s.running, written: s.written, runs: s.runs, workers: s.workers.length };
});

async function finished(page) {
  await waitFor('the sweep to end', async () => {
    check(page.errors.length === 0, `page errors: ${page.errors}`);
    const state = await sweepState(page);
    return !state.running && state.runs > 0;
  }, 300000);
}

async function downloaded(page) {
  const [download] = await Promise.all([page.waitForEvent('download'), page.click('#download')]);
  return fs.readFileSync(await download.path(), 'utf8');
}

// Decodes two PNG files in the page and compares their pixels; null when equal, otherwise the
// first difference.
async function pngDifference(page, fileA, fileB) {
  const files = [fileA, fileB].map((f) => fs.readFileSync(f).toString('base64'));
  return page.evaluate(async (data) => {
    const pixels = await Promise.all(data.map(async (b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
        { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
      const canvas = new OffscreenCanvas(image.width, image.height);
      const context = canvas.getContext('2d');
      context.drawImage(image, 0, 0);
      return { w: image.width, h: image.height, d: context.getImageData(0, 0, image.width, image.height).data };
    }));
    const [a, b] = pixels;
    if (a.w !== b.w || a.h !== b.h) {
      return `${a.w} x ${a.h} against ${b.w} x ${b.h}`;
    }
    for (let i = 0; i < a.d.length; ++i) {
      if (a.d[i] !== b.d[i]) {
        const p = Math.floor(i / 4);
        return `first difference at (${p % a.w}, ${Math.floor(p / a.w)})`;
      }
    }
    return null;
  }, files);
}

const CASES = {
  // The downloaded file is the command's file, byte for byte, whatever the number of Workers;
  // the form holds the fragment's values and writes them back into the address.
  async sweep_csv_equals_lab(ctx) {
    for (const sweep of [GRID, POINTS]) {
      const want = labSweep(ctx, sweep, 'lab.csv');
      for (const jobs of [1, 4]) {
        const page = await sweepPage(ctx, `${sweep.fragment}&jobs=${jobs}`);
        check(await page.inputValue('#jobs') === String(jobs), 'the form did not take jobs');
        check((await sweepState(page)).runs === 0, 'opening a link ran something');
        await page.click('#run');
        await finished(page);
        const state = await sweepState(page);
        const have = await downloaded(page);
        check(have === want, `${sweep.fragment} with ${jobs} Workers: the page's CSV differs ` +
          `from flyswarm-lab sweep's (${have.length} and ${want.length} bytes)`);
        check(state.written === want.trim().split('\n').length - 1, `${state.written} rows`);
        check(decodeURIComponent(new URL(page.url()).hash.slice(1)) === `${sweep.fragment}&jobs=${jobs}`,
          `the address says ${page.url()}`);
        check(/of \d+ runs: done/.test(await page.textContent('#progress')), 'no "done"');
        await page.close();
      }
    }
  },

  // Stopped half-way, the file holds the first rows of the command's file; --resume continues
  // it to that same file. The page continues it too.
  async sweep_stop_then_resume(ctx) {
    const want = labSweep(ctx, LONG, 'lab.csv');
    const page = await sweepPage(ctx, `${LONG.fragment}&jobs=2`);
    await page.click('#run');
    await waitFor('some rows', async () => (await sweepState(page)).written >= 3, 300000);
    // Reloading during a sweep asks first; refused, the sweep goes on.
    await page.evaluate(() => { location.reload(); });
    await waitFor('the question before leaving', () => page.dialogs.includes('beforeunload'));
    check((await sweepState(page)).running, 'the sweep did not survive a refused reload');
    await page.click('#stop');
    const state = await sweepState(page);
    check(!state.running && state.workers === 0, 'Stop left Workers running');
    check(state.written < state.runs, 'the sweep ended before Stop');
    const stopped = await downloaded(page);
    const lines = stopped.split('\n');
    check(want.startsWith(stopped) && lines.length - 2 === state.written,
      `the stopped file (${lines.length - 2} rows) is not the start of the command's file`);
    check(/Run sweep continues it/.test(await page.textContent('#progress')), 'no line on Stop');
    const file = path.join(ctx.temp, 'stopped.csv');
    fs.writeFileSync(file, stopped);
    runLab(ctx.lab, ['sweep', ...LONG.args, '--jobs', '2', '--resume', '--csv', file]);
    check(fs.readFileSync(file, 'utf8') === want, 'sweep --resume of the page\'s file differs');
    await page.click('#run');
    await finished(page);
    check(await downloaded(page) === want, 'the page did not continue its own stopped sweep');
    await page.close();
  },

  // A Worker lost mid-sweep: its runs are run again by a new one and no row is missing; the
  // same runs lost twice stop the sweep with a line naming them, the finished rows kept.
  async sweep_lost_worker(ctx) {
    const want = labSweep(ctx, LONG, 'lab.csv');
    let page = await sweepPage(ctx, `${LONG.fragment}&jobs=3`);
    await page.click('#run');
    for (const slot of [0, 1, 2, 0]) {
      // Runs lost once only: the second loss of the same runs is the case below.
      await waitFor('a Worker at work on runs not yet lost', () => page.evaluate((s) => {
        const state = window.flyswarmSweep.state;
        const job = state.workers[s]?.job;
        return job && !state.retried.has(job.first);
      }, slot), 300000);
      await page.evaluate((s) => window.flyswarmSweep.loseWorker(s), slot);
    }
    await finished(page);
    check(/: done$/.test(await page.textContent('#progress')), await page.textContent('#progress'));
    check(await downloaded(page) === want, 'a lost Worker lost a row');
    await page.close();

    page = await sweepPage(ctx, `${LONG.fragment}&jobs=2`);
    await page.click('#run');
    await waitFor('a row and a Worker at work', () => page.evaluate(() => {
      const s = window.flyswarmSweep.state;
      return s.written > 0 && s.workers[1]?.job;
    }), 300000);
    const lostRuns = await page.evaluate(() => {
      const job = window.flyswarmSweep.state.workers[1].job;
      window.flyswarmSweep.loseWorker(1);
      window.flyswarmSweep.loseWorker(1);
      return job;
    });
    const line = await page.textContent('#progress');
    check(line.includes(`runs ${lostRuns.first + 1} to ${lostRuns.end} of 160`) && /died twice/.test(line),
      `the line after two losses: ${line}`);
    const kept = await downloaded(page);
    check(want.startsWith(kept) && kept.split('\n').length > 2, 'the finished rows were not kept');
    await page.close();
  },

  // A Worker that ends with no event at all (as a browser's memory limit or a crashed process
  // ends it) is found by the page's watchdog and its runs are run again: no row is lost.
  async sweep_silent_worker(ctx) {
    const want = labSweep(ctx, LONG, 'lab.csv');
    const page = await sweepPage(ctx, `${LONG.fragment}&jobs=2`);
    await page.evaluate(() => { window.flyswarmSweep.state.watchdogSeconds = 5; });
    await page.click('#run');
    await waitFor('a Worker at work', () => page.evaluate(() => Boolean(window.flyswarmSweep.state.workers[1]?.job)), 300000);
    const silenced = await page.evaluate(() => {
      const entry = window.flyswarmSweep.state.workers[1];
      entry.worker.terminate();
      return entry.job;
    });
    await finished(page);
    check(/: done$/.test(await page.textContent('#progress')), await page.textContent('#progress'));
    check(await page.evaluate((first) => window.flyswarmSweep.state.retried.has(first), silenced.first),
      'the silent Worker\'s runs were not run again');
    check(await downloaded(page) === want, 'a silent Worker lost a row');
    await page.close();
  },

  // A bad value is refused in the words of the command's own error line, next to its field,
  // and nothing runs; the valid values stay in the form.
  async sweep_bad_fragments(ctx) {
    const BAD = [
      ['seeds', 'seeds=3..2&frames=10', ['--seeds', '3..2', '--frames', '10']],
      ['frames', 'seeds=1..2&frames=x', ['--seeds', '1..2', '--frames', 'x']],
      ['hunger', 'seeds=1..2&frames=10&hunger=1.5', ['--seeds', '1..2', '--frames', '10', '--hunger', '1.5']],
      ['fear', 'seeds=1..2&frames=10&fear=0.1,0.1', ['--seeds', '1..2', '--frames', '10', '--fear', '0.1,0.1']],
      ['flies', 'seeds=1..2&frames=10&flies=500', ['--seeds', '1..2', '--frames', '10', '--flies', '500']],
      ['start', 'seeds=1..2&frames=10&start=1000,2', ['--seeds', '1..2', '--frames', '10', '--start', '1000,2']],
      ['eater', 'seeds=1..2&frames=10&eater=5,5&eater=5,5', ['--seeds', '1..2', '--frames', '10', '--eater', '5,5', '--eater', '5,5']],
      ['jobs', 'seeds=1..2&frames=10&jobs=0', ['--seeds', '1..2', '--frames', '10', '--jobs', '0']],
    ];
    const page = await sweepPage(ctx, '');
    for (const [key, fragment, args] of BAD) {
      await page.evaluate((f) => { location.hash = f; }, fragment);
      const lab = (() => {
        try {
          runLab(ctx.lab, ['sweep', ...args, '--check', '--csv', '-']);
          return 'accepted';
        } catch (error) {
          return error.message;
        }
      })();
      const words = lab.match(new RegExp(`--${key}: (.*); see: `));
      check(words, `the lab did not refuse ${fragment}: ${lab}`);
      const want = `${key}: ${words[1]}`;
      await waitFor(`${fragment} refused`, async () => await page.textContent('#error') === want);
      check(await page.textContent(`#${key}-why`) === want, `no message beside ${key}`);
      check(key === 'frames' || await page.inputValue('#frames') === '10', 'a valid value left the form');
      await page.click('#run');
      check((await sweepState(page)).runs === 0, `${fragment} ran`);
    }
    // More than 100,000 runs: the page asks first, and runs nothing when told no.
    page.refuse = true;
    await page.evaluate(() => { location.hash = 'seeds=1..100001&frames=10'; });
    await waitFor('the big sweep in the form', async () => await page.inputValue('#seeds') === '1..100001');
    await page.click('#run');
    await waitFor('the question', () => page.dialogs.includes('confirm'));
    check((await sweepState(page)).runs === 0, 'a refused big sweep ran');
    await page.evaluate(() => { location.hash = 'seeds=1..2&frames=10&colour=red'; });
    await waitFor('an unknown key named', async () => (await page.textContent('#error')).startsWith('colour: unknown key'));
    // Escapes are read as the lab page reads them (split at '&' first, then decoded): an escaped
    // comma, as a chat program may send a link, is a comma; an escaped '&' stays in its value.
    await page.evaluate(() => { location.hash = 'seeds=1..2&frames=10&star%74=10%2C10'; });
    await waitFor('an escaped point taken', async () => await page.textContent('#error') === '');
    check(await page.inputValue('#start') === '10,10', `the start field: ${await page.inputValue('#start')}`);
    await page.evaluate(() => { location.hash = 'seeds=1..2&frames=10&hunger=0.1%260.5'; });
    await waitFor('an escaped separator refused', async () =>
      (await page.textContent('#error')).startsWith('hunger: ') && (await page.textContent('#error')).endsWith("not '0.1%260.5'"));
    check(page.errors.length === 0, `page errors: ${page.errors}`);
    await page.close();
    // Opened from disk, the page says in one line what to do.
    const disk = await ctx.browser.newPage();
    await disk.goto(`file://${path.resolve(ctx.site)}/sweep.html#seeds=1..2&frames=10`);
    await waitFor('the line from disk', async () => /serve the folder/.test(await disk.textContent('#error')));
    await disk.close();
  },

  // A joined file of shards is checked as --resume checks it and shown; a changed value is
  // refused by row and nothing is shown; an unfinished file is continued to the command's file.
  async sweep_open_file(ctx) {
    const want = labSweep(ctx, GRID, 'lab.csv');
    const parts = [1, 2, 3].map((k) => {
      labSweep(ctx, GRID, `part${k}.csv`, ['--shard', `${k}/3`]);
      return path.join(ctx.temp, `part${k}.csv`);
    });
    const joined = path.join(ctx.temp, 'joined.csv');
    runLab(ctx.lab, ['join', ...parts, '--csv', joined]);
    check(fs.readFileSync(joined, 'utf8') === want, 'join differs from the whole sweep');
    const page = await sweepPage(ctx, GRID.fragment);
    await page.setInputFiles('#open', joined);
    await waitFor('the file shown', async () => (await sweepState(page)).written === 24);
    // Dropped on the page, the same file shows the same.
    const dropped = await sweepPage(ctx, GRID.fragment);
    await dropped.evaluate((text) => {
      const data = new DataTransfer();
      data.items.add(new File([text], 'joined.csv', { type: 'text/csv' }));
      document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
    }, fs.readFileSync(joined, 'utf8'));
    await waitFor('the dropped file shown', async () => (await sweepState(dropped)).written === 24);
    check(await dropped.locator('#chart a').count() === 4, 'the dropped file shows no cells');
    await dropped.close();
    const cells = await page.locator('#chart a').count();
    check(cells === 4, `${cells} cells for hunger x fear`);
    check(await downloaded(page) === want, 'the opened file does not download as it was');

    const lines = want.split('\n');
    const fields = lines[7].split(',');
    fields[8] = String(Number(fields[8]) + 1);
    lines[7] = fields.join(',');
    const changed = path.join(ctx.temp, 'changed.csv');
    fs.writeFileSync(changed, lines.join('\n'));
    const fresh = await sweepPage(ctx, GRID.fragment);
    await fresh.setInputFiles('#open', changed);
    const refusal = "changed.csv: row 7 is not the next run of this sweep: its flies is";
    await waitFor('the changed file refused by row', async () =>
      (await fresh.textContent('#error')).startsWith(refusal) || await fresh.textContent('#error'));
    check((await fresh.textContent('#error')).startsWith(refusal), await fresh.textContent('#error'));
    check((await sweepState(fresh)).runs === 0 && await fresh.locator('#chart a').count() === 0,
      'a refused file was shown');
    const unfinished = path.join(ctx.temp, 'unfinished.csv');
    fs.writeFileSync(unfinished, want.split('\n').slice(0, 10).join('\n') + '\n');
    await fresh.setInputFiles('#open', unfinished);
    await waitFor('the unfinished file shown', async () => (await sweepState(fresh)).written === 9);
    await fresh.click('#run');
    await finished(fresh);
    check(await downloaded(fresh) === want, 'the page did not continue an opened file to the command\'s file');
    // A file of CRLF rows (--crlf) is continued with CRLF rows.
    const crlf = labSweep(ctx, GRID, 'crlf.csv', ['--crlf']);
    const half = path.join(ctx.temp, 'half.csv');
    fs.writeFileSync(half, crlf.split('\r\n').slice(0, 13).join('\r\n') + '\r\n');
    await fresh.setInputFiles('#open', half);
    await waitFor('the CRLF file shown', async () => (await sweepState(fresh)).written === 12);
    await fresh.click('#run');
    await finished(fresh);
    check(await downloaded(fresh) === crlf, 'a CRLF file was not continued to the command\'s --crlf file');
    await page.close();
    await fresh.close();
  },

  // Every cell is a link, reachable with Tab and read out with its values, to the lab page with
  // the cell's scenario, its first seed and the sweep's frame: the lab shows that run.
  async sweep_cell_links(ctx) {
    const page = await sweepPage(ctx, `${GRID.fragment}&jobs=2`, { width: 1366, height: 768 });
    await page.click('#run');
    await finished(page);
    const links = await page.locator('#chart a').evaluateAll((as) =>
      as.map((a) => ({ href: a.getAttribute('href'), label: a.getAttribute('aria-label') })));
    check(links.length === 4, `${links.length} cells`);
    check(links.every((l) => /^hunger 0\.\d, fear 0\.\d: half_reached (\d+\.\d frame|none: not reached) \(mean of /.test(l.label)), `labels ${links[0].label}`);
    await page.focus('#y-axis');
    await page.keyboard.press('Tab');
    const focused = await page.evaluate(() => document.activeElement.getAttribute('aria-label'));
    check(focused === links[0].label, `Tab reached ${focused}`);
    check((await page.textContent('#cell')) === links[0].label, 'focus shows no values');
    // On a phone the page fits its width: nothing to scroll sideways.
    const phone = await sweepPage(ctx, `${GRID.fragment}&jobs=2`, { width: 390, height: 844 });
    await phone.click('#run');
    await finished(phone);
    const wide = await phone.evaluate(() => document.documentElement.scrollWidth);
    check(wide <= 390, `the page is ${wide} px wide at 390`);
    await phone.close();
    const csv = (await page.evaluate(() => window.flyswarmSweep.csv())).trim().split('\n');
    const header = csv[0].split(',');
    for (const link of [links[0], links[3]]) {
      const fragment = link.href.replace(/^lab\.html#/, '');
      check(fragment.startsWith('seed=4&') && fragment.endsWith('&frame=1500'), `link ${link.href}`);
      const lab = await ctx.browser.newPage();
      await lab.goto(`${ctx.url}${link.href}`);
      await waitFor('the lab paused at 1500', async () => /\u2014 frame 1500 \u2014.*\u2014 paused$/.test(await lab.title()));
      // Through Save PNG, the picture of `record` for that run.
      const [download] = await Promise.all([lab.waitForEvent('download'), lab.click('#save')]);
      const saved = path.join(ctx.temp, 'saved.png');
      await download.saveAs(saved);
      const record = path.join(ctx.temp, 'record.png');
      const args = [...new URLSearchParams(fragment)].filter(([k]) => k !== 'frame')
        .flatMap(([k, v]) => [`--${k}`, v]);
      runLab(ctx.lab, ['record', ...args, '--frames', '1500', '--png', record]);
      const difference = await pngDifference(lab, saved, record);
      check(difference === null, `${link.href}: Save PNG against record --png: ${difference}`);
      const mean = await lab.evaluate(() => window.flyswarmLab.rows().mean_dung.at(-1));
      const hunger = fragment.match(/hunger=([\d.]+)/)[1];
      const fear = fragment.match(/fear=([\d.]+)/)[1];
      const flies = fragment.match(/flies=(\d+)/)[1];
      const row = csv.slice(1).map((r) => Object.fromEntries(r.split(',').map((v, i) => [header[i], v])))
        .find((r) => r.seed === '4' && r.hunger === hunger && r.fear === fear && r.flies === flies);
      check(row && Math.abs(mean - Number(row.final_mean_dung)) <= 0.0005 + 1e-9,
        `the lab's mean distance ${mean}, the sweep's ${row && row.final_mean_dung}`);
      await lab.close();
    }
    await page.close();
  },

  // Not a test: the heat map of a 5 x 5 grid for the docs (--shot FILE), and the whole page at
  // 390 x 844 and 1366 x 768 in the temporary folder, to look at.
  async sweep_shot(ctx) {
    const fragment = 'seeds=1..4&frames=3000&hunger=0.1,0.3,0.5,0.7,0.9&fear=0.1,0.3,0.5,0.7,0.9';
    for (const [width, height] of [[1366, 768], [390, 844]]) {
      const page = await sweepPage(ctx, fragment, { width, height });
      await page.click('#run');
      await finished(page);
      await page.focus('#y-axis');
      for (let i = 0; i < 8; ++i) {
        await page.keyboard.press('Tab');
      }
      if (width === 1366) {
        await page.locator('#result').screenshot({ path: ctx.shot });
      }
      const whole = path.join(os.tmpdir(), `sweep_page-${width}.png`);
      await page.screenshot({ path: whole, fullPage: true });
      console.log(`the whole page at ${width} x ${height}: ${whole}`);
      await page.close();
    }
  },
};

process.exitCode = await runCase('sweep_test', CASES, process.argv.slice(2));

// SPDX-License-Identifier: MIT
// The pages in headless Chromium against the native lab: the canvas against
// `flyswarm-lab record --png`, the plotted numbers against `flyswarm-lab stats`, the program
// page's keys and statuses, and the lab page's controls, URL fragment and "Save PNG".
//
//   node web_test.mjs --site DIR --npm DIR --lab FLYSWARM_LAB [--shot FILE] -k CASE
//   node web_test.mjs --list
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';
import { check, runCase, runLab, waitFor } from './harness.mjs';

const PAUSED = /\u2014 paused$/;

// Compares the page's canvas with a PNG file, in the page: decoded by the browser, pixel by
// pixel. Resolves to null when equal, otherwise to the first difference.
async function compareCanvas(page, pngFile) {
  const png = fs.readFileSync(pngFile).toString('base64');
  return page.evaluate(async (data) => {
    const bytes = Uint8Array.from(atob(data), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
      { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const screen = document.getElementById('screen');
    if (image.width !== screen.width || image.height !== screen.height) {
      return `the PNG is ${image.width} x ${image.height}, the canvas ${screen.width} x ${screen.height}`;
    }
    const off = new OffscreenCanvas(image.width, image.height);
    const ctx = off.getContext('2d');
    ctx.drawImage(image, 0, 0);
    const want = ctx.getImageData(0, 0, image.width, image.height).data;
    const have = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
    let differ = 0;
    let first = null;
    for (let i = 0; i < want.length; i += 4) {
      if (want[i] !== have[i] || want[i + 1] !== have[i + 1] || want[i + 2] !== have[i + 2]) {
        if (!first) {
          const p = i / 4;
          first = `(${p % image.width}, ${Math.floor(p / image.width)}): canvas ` +
            `${have.slice(i, i + 3).join(',')}, PNG ${want.slice(i, i + 3).join(',')}`;
        }
        ++differ;
      }
    }
    return differ ? `${differ} pixels differ, first at ${first}` : null;
  }, png);
}

// Keeps a weak reference to the memory of every WebAssembly instance a page makes.
const TRACK_MEMORIES = `(() => {
  window.wasmMemories = [];
  const keep = (result) => {
    const instance = result.instance || result;
    for (const value of Object.values(instance.exports)) {
      if (value instanceof WebAssembly.Memory) { window.wasmMemories.push(new WeakRef(value)); }
    }
    return result;
  };
  for (const name of ['instantiate', 'instantiateStreaming']) {
    const made = WebAssembly[name];
    WebAssembly[name] = (...args) => made.apply(WebAssembly, args).then(keep);
  }
})();`;

// How many of the tracked memories are still reachable after a garbage collection.
async function liveMemories(page, cdp) {
  await cdp.send('HeapProfiler.collectGarbage');
  // A weak reference is cleared after the task that saw it alive.
  await page.waitForTimeout(100);
  await cdp.send('HeapProfiler.collectGarbage');
  return page.evaluate(() => window.wasmMemories.filter((m) => m.deref() !== undefined).length);
}

async function labPage(ctx, fragment) {
  const page = await ctx.browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.goto(`${ctx.url}lab.html#${fragment}`);
  return page;
}

async function title(page) {
  return page.title();
}

// Waits until the lab page is paused at `frame` ('' for any frame); resolves to the title.
async function pausedAt(page, frame) {
  const at = frame === '' ? /\u2014 frame \d+ \u2014/ : new RegExp(`\u2014 frame ${frame} \u2014`);
  return waitFor(`the lab page paused at frame ${frame}`, async () => {
    const t = await title(page);
    return at.test(t) && PAUSED.test(t) ? t : false;
  }, 120000);
}

// The native lab's options for the same overrides as a fragment.
function recordArgs(fragment) {
  const args = [];
  for (const [key, value] of new URLSearchParams(fragment)) {
    if (key === 'seed') {
      args.push('--seed', value);
    } else if (!['frame', 'fps'].includes(key)) {
      args.push(`--${key}`, value);
    }
  }
  return args;
}

function recordHasScenarioOptions(ctx) {
  const help = runLab(ctx.lab, ['record', '--help']);
  return help.includes('--hunger');
}

const RUNS = [
  'seed=12',
  'seed=21',
  'seed=18446744073709551615',
  'seed=7&hunger=0.5&fear=0.1&flies=300&start=250,200&dung=100,100&eater=400,300',
];
const FRAMES = [0, 1, 3000];

const CASES = {
  // Canvas pixels equal the native record's PNG: three seeds and one with every override, at
  // frames 0, 1 and 3000.
  async canvas_equals_record(ctx) {
    const scenarioOptions = recordHasScenarioOptions(ctx);
    let compared = 0;
    for (const run of RUNS) {
      const overridden = run.includes('&');
      if (overridden && !scenarioOptions) {
        console.log(`record has no scenario options: ${run} is checked by sweep_agrees_with_overrides`);
        continue;
      }
      for (const frame of FRAMES) {
        const page = await labPage(ctx, `${run}&frame=${frame}`);
        await pausedAt(page, frame);
        const png = path.join(ctx.temp, `record-${compared}.png`);
        runLab(ctx.lab, ['record', ...recordArgs(run), '--frames', String(frame), '--png', png]);
        const difference = await compareCanvas(page, png);
        check(difference === null, `${run} frame ${frame}: ${difference}`);
        check(page.errors.length === 0, `page errors: ${page.errors}`);
        await page.close();
        ++compared;
      }
    }
    check(compared >= 9, `only ${compared} pictures compared`);
    console.log(`${compared} pictures compared`);
  },

  // The program page: modifiers alone are no key; any other key or a tap ends the run with 0,
  // Ctrl+Pause with 255 and "^C"; the picture and the title are the program's; "New run"
  // starts another run.
  async program_keys_and_statuses(ctx) {
    const page = await ctx.browser.newPage();
    await page.addInitScript(TRACK_MEMORIES);
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(`${ctx.url}index.html`);
    const ENDS = [
      { what: 'a letter', act: () => page.keyboard.press('KeyQ'), status: 0, how: 'a key was pressed' },
      { what: 'Ctrl+Pause', act: () => page.keyboard.press('Control+Pause'), status: 255, echo: '^C',
        how: 'Ctrl+Break: status 255' },
      { what: 'Space', act: () => page.keyboard.press('Space'), status: 0, how: 'a key was pressed' },
      { what: 'a tap on the picture', act: () => page.click('#screen'), status: 0, how: 'the picture was tapped' },
    ];
    for (const end of ENDS) {
      const seedTitle = await waitFor('the run title', async () => {
        const t = await page.title();
        return /^flyswarm \u2014 seed \d+/.test(t) ? t : false;
      });
      // The arena's border is painted: dark grey at its top-left corner.
      const corner = await page.evaluate(() => [...document.getElementById('screen')
        .getContext('2d').getImageData(0, 0, 1, 1).data].slice(0, 3).join(','));
      check(corner === '85,85,85', `the arena's corner is ${corner}, not dark grey`);
      for (const alone of ['Shift', 'Control', 'Alt', 'CapsLock', 'Meta']) {
        await page.keyboard.press(alone);
      }
      // The run goes on: the title's frame count grows after the modifiers.
      const frameOf = (t) => Number((/frame (\d+)/.exec(t) || [0, -1])[1]);
      const before = frameOf(await page.title());
      await waitFor('frames after the modifiers', async () => frameOf(await page.title()) > before);
      check(await page.locator('#ended').isHidden(), 'a modifier alone ended the run');
      check((await page.title()).startsWith(seedTitle), 'the seed changed during the run');
      await end.act();
      const text = await waitFor(`the end after ${end.what}`, async () =>
        (await page.locator('#ended').isVisible()) && page.locator('#status').textContent());
      check(/^The run ended after \d+ frames: /.test(text) && text.endsWith(` frames: ${end.how}.`),
        `${end.what}: "${text}"`);
      check(await page.locator('#status').getAttribute('data-status') === String(end.status), `${end.what}: the status`);
      check(await page.locator('#stage').isHidden(), `${end.what}: the picture stays after the end`);
      const link = await page.locator('#to-lab').getAttribute('href');
      const ran = /after (\d+) frames/.exec(text)[1];
      check(link.startsWith('lab.html#seed=flyswarm') && link.endsWith(`&frame=${ran}`), `${end.what}: the lab link ${link}`);
      const echo = (await page.locator('#console').textContent()).trim();
      check(echo === (end.echo || ''), `${end.what}: the page printed "${echo}"`);
      await page.click('#again');
    }
    // Each run released its window listeners: the fifth run has one of each, its own.
    await waitFor('the fifth run', async () => /^flyswarm \u2014 seed \d+/.test(await page.title()));
    const cdp = await page.context().newCDPSession(page);
    const { result } = await cdp.send('Runtime.evaluate', { expression: 'window' });
    const { listeners } = await cdp.send('DOMDebugger.getEventListeners', { objectId: result.objectId });
    for (const type of ['keydown', 'resize']) {
      const count = listeners.filter((l) => l.type === type).length;
      check(count === 1, `${count} ${type} listeners on the window after five runs`);
    }
    // ... and its module: one WebAssembly memory is left, the fifth run's (queryObjects
    // collects the garbage first).
    const memories = await liveMemories(page, cdp);
    check(memories === 1, `${memories} WebAssembly memories reachable after five runs`);
    // The backing store stays 640 x 480; the page shows it at the largest whole multiple that
    // fits (below 640 x 480, the largest 4 : 3 size).
    const SIZES = [[1400, 1000, '1280px x 960px'], [1280, 720, '640px x 480px'],
      [2000, 1500, '1920px x 1440px'], [400, 600, '400px x 300px']];
    for (const [width, height, want] of SIZES) {
      await page.setViewportSize({ width, height });
      const shown = await waitFor(`the picture in ${width} x ${height}`, async () => {
        const size = await page.locator('#screen').evaluate((c) =>
          `${c.width} ${c.height} ${c.style.width} x ${c.style.height}`);
        return size === `640 480 ${want}` ? size : false;
      });
      check(shown, `${width} x ${height}`);
    }
    check(errors.length === 0, `page errors: ${errors}`);
  },

  // The lab page's controls: pause, one frame (key, "." and button), the pace (keys and slider),
  // start again (key and button) with the same seed.
  async lab_pause_step_pace_restart(ctx) {
    const page = await labPage(ctx, 'seed=12&fps=60');
    const frame = () => page.evaluate(() => window.flyswarmLab.view.shownFrame);
    await waitFor('frames at 60 frames/s', async () => (await frame()) > 5);
    check((await title(page)).includes('\u2014 60 frames/s'), await title(page));
    await page.keyboard.press('Space');
    const stopped = Number((/frame (\d+)/.exec(await pausedAt(page, '')) || [])[1]);
    await new Promise((r) => setTimeout(r, 300));
    check(await pausedAt(page, stopped), 'the frame moved while paused');
    const STEPS = [
      () => page.keyboard.press('ArrowRight'),
      () => page.keyboard.press('Period'),
      () => page.click('#step'),
    ];
    for (let i = 0; i < STEPS.length; ++i) {
      await STEPS[i]();
      await pausedAt(page, stopped + i + 1);
    }
    // The focus stays on the button: Enter and Space press it, once each, not the page's keys.
    check(await page.evaluate(() => document.activeElement.id) === 'step', 'the focus left "one frame"');
    await page.keyboard.press('Enter');
    await pausedAt(page, stopped + 4);
    await page.keyboard.press('Space');
    await pausedAt(page, stopped + 5);
    await new Promise((r) => setTimeout(r, 300));
    await pausedAt(page, stopped + 5);
    // The page's keys act with the focus on the picture.
    await page.locator('#screen').focus();
    // The native watch's ladder: 30, 60, 120; 0 goes back to 60.
    const PACES = [['Equal', '120 frames/s'], ['Minus', '60 frames/s'], ['Minus', '30 frames/s'],
      ['Minus', '15 frames/s'], ['Digit0', '60 frames/s']];
    for (const [key, text] of PACES) {
      await page.keyboard.press(key);
      await waitFor(`the pace ${text}`, async () => (await title(page)).includes(`\u2014 ${text} \u2014 paused`));
    }
    await page.locator('#pace').fill('17');
    await waitFor('unpaced', async () => (await title(page)).includes('\u2014 unpaced'));
    await page.click('#pause');
    await waitFor('unpaced frames', async () => (await frame()) > stopped + 1000);
    check(!PAUSED.test(await title(page)), 'still paused after resume');
    // At 1 frame a second a new start shows a small frame number for long.
    await page.locator('#pace').fill('0');
    await waitFor('1 frame a second', async () => (await title(page)).includes('\u2014 1 frames/s'));
    for (const restart of [() => page.keyboard.press('KeyR'), () => page.click('#restart')]) {
      await page.locator('#screen').focus();
      await page.keyboard.press('Space');
      await pausedAt(page, '');
      await restart();
      await waitFor('a new start', async () => {
        const t = await title(page);
        return /\u2014 seed 12 \u2014 frame [0-9] \u2014 1 frames\/s$/.test(t);
      });
    }
    check(page.errors.length === 0, `page errors: ${page.errors}`);
  },

  // The fragment is the run: a page opened from it stops at its frame with its values in the
  // fields and the same picture; the replay link and the fields' changes go back into it.
  async lab_url_round_trip(ctx) {
    const fragment = 'seed=12&hunger=0.5&fear=0.1&flies=300&start=250,200&dung=100,100&eater=400,300&frame=300&fps=30';
    const page = await labPage(ctx, fragment);
    await pausedAt(page, 300);
    const hash = await page.evaluate(() => location.hash.slice(1));
    check(hash === fragment, `the fragment became ${hash}`);
    const FIELDS = { seed: '12', hunger: '0.5', fear: '0.1', flies: '300', start: '250,200',
      dung: '100,100', eater: '400,300' };
    for (const [id, value] of Object.entries(FIELDS)) {
      const shown = await page.locator(`#${id}`).inputValue();
      check(shown === value, `the field ${id} shows ${shown}, not ${value}`);
    }
    check((await title(page)).endsWith('\u2014 frame 300 \u2014 30 frames/s \u2014 paused'), await title(page));
    const png = path.join(ctx.temp, 'first.png');
    fs.writeFileSync(png, Buffer.from((await page.locator('#screen')
      .evaluate((c) => c.toDataURL('image/png'))).split(',')[1], 'base64'));
    const replay = await page.locator('#replay').getAttribute('href');
    check(replay === `lab.html#${fragment}`, `the replay link is ${replay}`);
    const again = await ctx.browser.newPage();
    await again.goto(ctx.url + replay);
    await pausedAt(again, 300);
    const difference = await compareCanvas(again, png);
    check(difference === null, `the replayed picture: ${difference}`);
    // A changed field, then "start again": the fragment follows.
    await again.locator('#hunger').selectOption('0.9');
    await again.locator('#flies').fill('');
    await again.click('#restart');
    await again.locator('#screen').focus();
    await again.keyboard.press('Space');
    await pausedAt(again, '');
    const changed = await again.evaluate(() => location.hash.slice(1));
    check(/^seed=12&hunger=0\.9&fear=0\.1&start=250,200&dung=100,100&eater=400,300&frame=\d+&fps=30$/.test(changed),
      `after the change the fragment is ${changed}`);
    // A click on the arena moves the chosen point there.
    await again.locator('input[name=pick][value=dung]').check();
    const box = await again.locator('#screen').boundingBox();
    // A mouse event lands on a whole CSS pixel, and the picture may start between two: the
    // first whole one inside picture pixel (200, 120).
    await again.mouse.click(Math.ceil(box.x + (200 * box.width) / 640),
      Math.ceil(box.y + (120 * box.height) / 480));
    await waitFor('the dung at the click', async () =>
      (await again.evaluate(() => location.hash)).includes('dung=200,120'));
    check((await again.locator('#dung').inputValue()) === '200,120', 'the dung field');
  },

  // A bad value is named, with why, and nothing of the fragment runs, on a new page and after
  // a change of the fragment of a page that is running.
  async lab_bad_fragments_run_nothing(ctx) {
    const BAD = [
      ['seed=18446744073709551616', "seed: the seed must be a decimal number from 0 to 18446744073709551615 or a pasted window title, not '18446744073709551616'"],
      ['seed=12&hunger=0.35', "hunger: the hunger must be a tenth from 0.1 to 0.9, not '0.35'"],
      ['fear=1.0', "fear: the fear must be a tenth from 0.1 to 0.9, not '1.0'"],
      ['flies=0', "flies: the number of flies must be a whole number from 1 to 499, not '0'"],
      ['flies=500', "flies: the number of flies must be a whole number from 1 to 499, not '500'"],
      ['hunger=0.1,0.5', "hunger: the hunger must be a tenth from 0.1 to 0.9, not '0.1,0.5'"],
      ['flies=10,20', "flies: the number of flies must be a whole number from 1 to 499, not '10,20'"],
      ['start=499,10', "start: the start point must be X,Y with x from 1 to 498 and y from 1 to 463, not '499,10'"],
      ['dung=0,5', "dung: the dung must be X,Y"],
      ['eater=10,464', "eater: the fly-eater must be X,Y"],
      ['seed=-1', "seed: the seed must be"],
      ['seed=%0A12', "seed: the seed must be a decimal number from 0 to 18446744073709551615 or a pasted window title, not '\\x0a12'"],
      ['seed=12%00&bogus=1&flies=9999', "seed: the seed must be a decimal number from 0 to 18446744073709551615 or a pasted window title, not '12\\x00'"],
      ['seed=1%26hunger%3D0.5', "seed: the seed must be a decimal number from 0 to 18446744073709551615 or a pasted window title, not '1&hunger=0.5'"],
      ['fps=0', "fps: the pace must be a whole number of frames a second from 1 to 61440, or max, not '0'"],
      ['fps=61441', 'fps: the pace must be'],
      ['frame=1000000000001', 'frame: the frame must be a whole number from 0 to 1000000000000'],
      ['colour=red', "unknown key 'colour'"],
      ['seed=12&seed=13', "'seed' is given twice"],
      ['seed', "'seed' is not key=value"],
    ];
    for (const [fragment, message] of BAD) {
      const page = await labPage(ctx, fragment);
      const text = await waitFor(`the message for ${fragment}`, () => page.locator('#error').textContent());
      check(text.startsWith(message), `${fragment}: "${text}"`);
      check(await page.evaluate(() => !window.flyswarmLab.view.running), `${fragment} ran`);
      check((await title(page)) === 'flyswarm-lab', `${fragment}: the title is ${await title(page)}`);
      await page.close();
    }
    // The valid values of a refused fragment stay in their fields; nothing is drawn, and there
    // is nothing to save or link to.
    const kept = await labPage(ctx, 'seed=12&hunger=0.5&flies=0&dung=100,100');
    await waitFor('the message', () => kept.locator('#error').textContent());
    const FIELDS = { seed: '12', hunger: '0.5', flies: '', dung: '100,100', start: '' };
    for (const [id, value] of Object.entries(FIELDS)) {
      const shown = await kept.locator(`#${id}`).inputValue();
      check(shown === value, `after a refused fragment the field ${id} shows '${shown}', not '${value}'`);
    }
    check(await kept.locator('#save').isDisabled(), 'Save PNG is enabled with nothing drawn');
    check(await kept.locator('#replay').getAttribute('href') === null, 'a replay link with nothing drawn');
    const blank = await kept.locator('#screen').evaluate((c) => c.getContext('2d')
      .getImageData(0, 0, c.width, c.height).data.every((v, i) => i % 4 === 3 || v === 0));
    check(blank, 'a refused fragment drew something');
    check(kept.errors.length === 0, `page errors: ${kept.errors}`);
    await kept.close();
    // A running page given a bad fragment keeps its run, paused, and says why.
    const page = await labPage(ctx, 'seed=5&fps=60');
    await waitFor('a running page', async () => (await title(page)).includes('seed 5'));
    await page.evaluate(() => { location.hash = 'seed=6&flies=0'; });
    const text = await waitFor('the message', () => page.locator('#error').textContent());
    check(text.startsWith('flies: the number of flies must be a whole number from 1 to 499'), text);
    const t = await pausedAt(page, '');
    check(t.includes('seed 5'), `another scenario runs: ${t}`);
  },

  // Every control by mouse and by keyboard: "new seed" and n start new seeds, the replay link
  // and the address bar name the frame on screen while the run plays, an unpaced run's link
  // opens unpaced and plays again on Space and on the pause button, q pauses, "Copy link"
  // pauses and copies, a pasted window title is a seed, the hints show what was drawn.
  async lab_controls_seed_and_link(ctx) {
    const page = await labPage(ctx, 'seed=12&fps=60');
    const seedOf = async () => Number((/seed (\d+)/.exec(await title(page)) || [])[1]);
    await waitFor('a running page', async () => (await seedOf()) === 12);
    const row = runLab(ctx.lab, ['sweep', '--seeds', '12..12', '--frames', '1', '--jobs', '1', '--csv', '-'])
      .trim().split(/\r?\n/).map((line) => line.split(','));
    const drawn = Object.fromEntries(row[0].map((k, i) => [k, row[1][i]]));
    const hints = await page.evaluate(() => ({ start: document.getElementById('start').placeholder,
      eater: document.getElementById('eater').placeholder, flies: document.getElementById('flies').placeholder,
      hunger: document.getElementById('hunger').options[0].textContent,
      fear: document.getElementById('fear').options[0].textContent }));
    const want = { start: `${drawn.start_x},${drawn.start_y}`, eater: `${drawn.eater_x},${drawn.eater_y}`,
      flies: drawn.flies, hunger: `drawn (${drawn.hunger})`, fear: `drawn (${drawn.fear})` };
    check(JSON.stringify(hints) === JSON.stringify(want), `hints ${JSON.stringify(hints)}, drawn ${JSON.stringify(want)}`);
    // The link and the title name the same frame, while the run plays.
    await waitFor('frames', async () => page.evaluate(() => window.flyswarmLab.view.shownFrame > 3));
    const both = await page.evaluate(() => [document.title, document.getElementById('replay').getAttribute('href')]);
    const frame = (/frame (\d+)/.exec(both[0]) || [])[1];
    check(both[1] === `lab.html#seed=12&frame=${frame}&fps=60`, `title ${both[0]}, link ${both[1]}`);
    await waitFor('the address bar', async () => /^#seed=12&frame=\d+&fps=60$/.test(await page.evaluate(() => location.hash)));
    const seeds = [12];
    for (const press of [() => page.click('#new-seed'), async () => { await page.locator('#screen').focus(); await page.keyboard.press('KeyN'); },
      async () => { await page.locator('#new-seed').focus(); await page.keyboard.press('Enter'); }]) {
      await press();
      const seed = await waitFor('a new seed', async () => { const s = await seedOf(); return !seeds.includes(s) && s; });
      check((await page.locator('#error').textContent()) === '', `a new seed said: ${await page.locator('#error').textContent()}`);
      check((await page.locator('#seed').inputValue()) === String(seed), 'the seed field');
      seeds.push(seed);
    }
    // A pasted window title is a seed.
    await page.locator('#seed').fill('flyswarm \u2014 seed 21 \u00b7 frame 300');
    await page.locator('#seed').press('Enter');
    await waitFor('seed 21', async () => (await seedOf()) === 21);
    // Unpaced, and its link.
    await page.locator('#pace').focus();
    await page.keyboard.press('End');
    await waitFor('unpaced', async () => (await title(page)).includes('\u2014 unpaced'));
    check(await page.evaluate(() => document.activeElement.id) === 'pace', 'the slider lost the focus');
    await page.locator('#screen').focus();
    await page.keyboard.press('KeyQ');
    const paused = await pausedAt(page, '');
    const link = await page.locator('#replay').getAttribute('href');
    check(/^lab\.html#seed=21&frame=\d+&fps=max$/.test(link), `the unpaced link ${link}`);
    check(paused.includes(`frame ${/frame=(\d+)/.exec(link)[1]} `), `${paused} and ${link}`);
    const again = await labPage(ctx, link.replace(/^lab\.html#/, ''));
    const at = Number(/frame=(\d+)/.exec(link)[1]);
    await pausedAt(again, at);
    check((await title(again)).includes('\u2014 unpaced \u2014 paused'), await title(again));
    const frameOf = async () => again.evaluate(() => window.flyswarmLab.view.shownFrame);
    await again.locator('#screen').focus();
    await again.keyboard.press('Space');
    await waitFor('plays again on Space, unpaced', async () => (await frameOf()) > at + 2000);
    await again.keyboard.press('Space');
    await pausedAt(again, '');
    const stopped = await frameOf();
    await again.click('#pause');
    await waitFor('plays again on the pause button', async () => (await frameOf()) > stopped + 2000);
    // Copy link pauses and copies the link of the picture on screen.
    await again.context().grantPermissions(['clipboard-read', 'clipboard-write'], { origin: ctx.url });
    await again.click('#copy');
    const copiedAt = await pausedAt(again, '');
    const copied = await waitFor('the copied link', async () => again.evaluate(() => navigator.clipboard.readText()));
    const onScreen = /frame (\d+)/.exec(copiedAt)[1];
    check(copied === `${ctx.url}lab.html#seed=21&frame=${onScreen}&fps=max`, `copied ${copied} at ${copiedAt}`);
    // A changed value restarts the run with it at once, as a click on the arena does.
    await page.locator('#hunger').selectOption('0.3');
    await waitFor('the run with hunger 0.3', async () =>
      /^lab\.html#seed=21&hunger=0\.3&frame=\d+&fps=max$/.test(await page.locator('#replay').getAttribute('href')));
    await page.locator('#flies').fill('17');
    await page.locator('#flies').press('Tab');
    await waitFor('the run with 17 flies', async () =>
      (await page.locator('#replay').getAttribute('href')).includes('&flies=17&'));
    check(page.errors.length === 0 && again.errors.length === 0, `page errors: ${page.errors} ${again.errors}`);
    // New seeds, a pasted title and changed values ran in the page's one Worker, its module.
    check(page.workers().length === 1, `${page.workers().length} Workers after the new runs`);
  },

  // axe-core finds no violation (of any impact) on either page, running and paused; the lab
  // page fits a phone and a 320 px window without sideways scroll, with 44 px touch targets.
  async pages_accessible_and_fitting(ctx) {
    const axe = fs.readFileSync(path.join(ctx.npm, 'node_modules/axe-core/axe.min.js'), 'utf8');
    const violations = async (page, what) => {
      await page.addScriptTag({ content: axe });
      const found = await page.evaluate(async () => (await window.axe.run(document)).violations
        .map((v) => `${v.impact} ${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`));
      check(found.length === 0, `${what}: ${found.join('; ')}`);
    };
    const lab = await labPage(ctx, 'seed=12&fps=60');
    await waitFor('a running lab page', async () => (await title(lab)).includes('seed 12'));
    await violations(lab, 'the lab page, running');
    await lab.locator('#screen').focus();
    await lab.keyboard.press('Space');
    await pausedAt(lab, '');
    const label = await lab.locator('#screen').getAttribute('aria-label');
    check(/^the arena of seed 12 at frame \d+: 369 flies from 154,376/.test(label), `the picture's label: ${label}`);
    check(await lab.locator('#pace').getAttribute('aria-valuetext') === '60 frames a second', 'the slider says no pace');
    check(await lab.locator('h1').count() === 1, 'not one h1');
    await violations(lab, 'the lab page, paused');
    await lab.close();
    const program = await ctx.browser.newPage();
    await program.goto(`${ctx.url}index.html`);
    await waitFor('the program running', async () => /seed \d+/.test(await program.title()));
    await violations(program, 'the program page');
    await program.close();
    for (const [width, height] of [[390, 844], [320, 640]]) {
      const context = await ctx.browser.newContext({ viewport: { width, height }, hasTouch: true,
        isMobile: true, deviceScaleFactor: 3 });
      const phone = await context.newPage();
      phone.on('pageerror', (error) => { throw error; });
      await phone.goto(`${ctx.url}lab.html#seed=12&frame=10`);
      await waitFor('the lab page on a phone', async () => PAUSED.test(await phone.title()));
      const fit = await phone.evaluate(() => ({ scroll: document.documentElement.scrollWidth,
        width: document.documentElement.clientWidth,
        canvas: document.getElementById('screen').getBoundingClientRect().width,
        small: [...document.querySelectorAll('button, select, input, a[href]')]
          .map((e) => [e.id || e.name || e.textContent, e.getBoundingClientRect()])
          .filter(([, r]) => r.width > 0 && (r.width < 44 || r.height < 44)).map(([n]) => n) }));
      check(fit.scroll <= fit.width, `${width} px: the page scrolls sideways (${fit.scroll} > ${fit.width})`);
      check(Math.abs(fit.canvas - fit.width) <= 1, `${width} px: the picture is ${fit.canvas} px wide`);
      check(fit.small.length === 0, `${width} px: targets under 44 px: ${fit.small}`);
      await context.close();
    }
  },

  // On the way to a far frame the panel says how far, and "stop here" pauses where it is;
  // who asks for less motion gets a paused first picture.
  async lab_progress_stop_and_reduced_motion(ctx) {
    const page = await labPage(ctx, 'seed=12&frame=2000000&fps=30');
    const text = await waitFor('the progress', async () => {
      const t = await page.locator('#progress-text').textContent();
      return /^to frame 2000000: \d+ %$/.test(t) && t;
    });
    check((await title(page)).includes('\u2014 30 frames/s \u2014 to frame 2000000'), await title(page));
    await page.click('#stop');
    const stopped = await pausedAt(page, '');
    const at = Number(/frame (\d+)/.exec(stopped)[1]);
    check(at > 0 && at < 2000000, `stopped at ${at} (${text})`);
    check(await page.locator('#progress').isHidden(), 'the progress stays after the stop');
    await page.close();
    const context = await ctx.browser.newContext({ reducedMotion: 'reduce' });
    const calm = await context.newPage();
    await calm.goto(`${ctx.url}lab.html#seed=12&fps=60`);
    await waitFor('a paused first picture', async () => /frame 0 \u2014 60 frames\/s \u2014 paused$/.test(await calm.title()));
    await context.close();
  },

  // From disk: the single file works (the picture of record at its frame), the site's pages
  // say in one line what to do.
  async pages_from_disk(ctx) {
    const single = path.resolve(ctx.site, '..', 'flyswarm-lab.html');
    const page = await ctx.browser.newPage();
    await page.goto(`file://${single}#seed=21&frame=300`);
    await pausedAt(page, 300);
    const png = path.join(ctx.temp, 'single.png');
    runLab(ctx.lab, ['record', '--seed', '21', '--frames', '300', '--png', png]);
    const difference = await compareCanvas(page, png);
    check(difference === null, `the single file's picture: ${difference}`);
    const replay = await page.locator('#replay').getAttribute('href');
    check(replay === 'flyswarm-lab.html#seed=21&frame=300&fps=60', `the single file's replay link ${replay}`);
    await page.close();
    for (const [name, where] of [['lab.html', '#error'], ['index.html', '#status']]) {
      const opened = await ctx.browser.newPage();
      opened.on('pageerror', () => {}); // the refused fetch is what this case is about
      await opened.goto(`file://${path.resolve(ctx.site, name)}`);
      const said = await waitFor(`the line of ${name} from disk`, () => opened.locator(where).textContent());
      check(said.startsWith('Opened from a file, this page cannot load its WebAssembly: serve its folder'), `${name}: ${said}`);
      await opened.close();
    }
  },

  // scripts/web.sh serve (serve_site.py) sends gzip when the browser asks, and plain bytes
  // otherwise; the bytes over the wire are printed.
  async site_served_with_gzip(ctx) {
    const script = path.resolve(path.dirname(new URL(import.meta.url).pathname), '../../scripts/serve_site.py');
    const server = spawn('python3', [script, ctx.site, '0'], { detached: true, stdio: ['ignore', 'pipe', 'inherit'] });
    try {
      let said = '';
      server.stdout.on('data', (data) => { said += data; });
      const base = await waitFor('the server', () => (/(http:\/\/\S+\/)index\.html/.exec(said) || [])[1]);
      const get = (name, headers) => new Promise((resolve, reject) => {
        http.get(`${base}${name}`, { headers }, (response) => {
          const parts = [];
          response.on('data', (part) => parts.push(part));
          response.on('end', () => resolve({ encoding: response.headers['content-encoding'], body: Buffer.concat(parts) }));
        }).on('error', reject);
      });
      for (const name of ['index.html', 'lab.html', 'lab.js', 'flyswarm.wasm', 'flyswarm-lab.wasm', 'flyswarm-lab.js']) {
        const file = fs.readFileSync(path.join(ctx.site, name));
        const zipped = await get(name, { 'Accept-Encoding': 'gzip, deflate' });
        check(zipped.encoding === 'gzip', `${name}: sent as ${zipped.encoding}`);
        check(zlib.gunzipSync(zipped.body).equals(file), `${name}: the gzip is not the file`);
        const plain = await get(name, {});
        check(plain.encoding === undefined && plain.body.equals(file), `${name}: the plain bytes differ`);
        console.log(`${name}: ${file.length} bytes, ${zipped.body.length} with gzip`);
      }
    } finally {
      process.kill(-server.pid, 'SIGKILL');
    }
  },

  // A hidden page runs no frames, and goes on from where it was when shown again: the program
  // page, then the lab page, which paused also asks for no animation frame.
  async lab_hidden_runs_nothing(ctx) {
    const program = await ctx.browser.newPage();
    await program.goto(`${ctx.url}index.html`);
    const programFrame = async () => Number((/frame (\d+)/.exec(await program.title()) || [0, -1])[1]);
    await waitFor('the program running', async () => (await programFrame()) > 100);
    const hide = (page, hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { value: h, configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    // The title tells the frame about once a second: hidden, it stops changing.
    await hide(program, true);
    await new Promise((r) => setTimeout(r, 1500));
    const stoppedAt = await programFrame();
    await new Promise((r) => setTimeout(r, 2500));
    check((await programFrame()) === stoppedAt, 'the program ran while hidden');
    await hide(program, false);
    await waitFor('the program again', async () => (await programFrame()) > stoppedAt);
    await program.close();
    const page = await labPage(ctx, 'seed=12&fps=max');
    const frame = () => page.evaluate(() => window.flyswarmLab.view.shownFrame);
    await waitFor('frames', async () => (await frame()) > 100);
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { value: h, configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    await new Promise((r) => setTimeout(r, 200));
    const hidden = await page.evaluate(() => window.flyswarmLab.frame());
    await new Promise((r) => setTimeout(r, 500));
    check(await page.evaluate(() => window.flyswarmLab.frame()) === hidden, 'frames ran while hidden');
    await setHidden(false);
    await waitFor('frames again', async () => (await page.evaluate(() => window.flyswarmLab.frame())) > hidden + 100);
    // Paused, the page asks for no animation frame and puts no picture.
    await page.locator('#screen').focus();
    await page.keyboard.press('Space');
    await pausedAt(page, '');
    await new Promise((r) => setTimeout(r, 200));
    const idle = await page.evaluate(async () => {
      const calls = { frames: 0, pictures: 0 };
      const ask = window.requestAnimationFrame;
      window.requestAnimationFrame = (f) => { ++calls.frames; return ask.call(window, f); };
      const put = CanvasRenderingContext2D.prototype.putImageData;
      CanvasRenderingContext2D.prototype.putImageData = function (...a) { ++calls.pictures; return put.apply(this, a); };
      await new Promise((r) => setTimeout(r, 1000));
      return calls;
    });
    check(idle.frames === 0 && idle.pictures === 0,
      `paused, the page asked for ${idle.frames} animation frames and put ${idle.pictures} pictures in 1 s`);
  },

  // "Save PNG" downloads the picture on screen, pixel-equal to record --png; also the README's
  // screenshot of the lab page, when asked for.
  async lab_save_png(ctx) {
    const page = await ctx.browser.newPage({ viewport: { width: 1280, height: 960 } });
    await page.goto(`${ctx.url}lab.html#seed=21&frame=4000&fps=60`);
    await pausedAt(page, 4000);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#save')]);
    check(download.suggestedFilename() === 'flyswarm-seed-21-frame-4000.png', download.suggestedFilename());
    const saved = path.join(ctx.temp, 'saved.png');
    await download.saveAs(saved);
    const record = path.join(ctx.temp, 'record.png');
    runLab(ctx.lab, ['record', '--seed', '21', '--frames', '4000', '--png', record]);
    // Both against the canvas: the saved file is the canvas, the canvas is the record.
    for (const file of [saved, record]) {
      const difference = await compareCanvas(page, file);
      check(difference === null, `${path.basename(file)}: ${difference}`);
    }
    const header = fs.readFileSync(saved).subarray(0, 8).toString('hex');
    check(header === '89504e470d0a1a0a', `not a PNG file: ${header}`);
    if (ctx.shot) {
      await page.screenshot({ path: ctx.shot });
    }
  },

  // The plotted numbers are the rows of `stats` for the same frames and scenario: run unpaced
  // to a frame, then one frame at a time; a drawn scenario and one with every value chosen.
  async lab_plots_equal_stats(ctx) {
    const COLUMNS = ['near_dung', 'mean_dung', 'median_dung', 'mean_eater', 'reached'];
    for (const run of ['seed=21', RUNS[3]]) {
      const page = await labPage(ctx, `${run}&frame=4000&fps=max`);
      await pausedAt(page, 4000);
      for (let i = 1; i <= 3; ++i) {
        await page.keyboard.press('ArrowRight');
        await pausedAt(page, 4000 + i);
      }
      const rows = await page.evaluate(() => window.flyswarmLab.rows());
      const csv = runLab(ctx.lab, ['stats', ...recordArgs(run), '--frames', '4003', '--csv', '-']);
      // "Download CSV": the rows plotted, each byte for byte a row of stats.
      const [download] = await Promise.all([page.waitForEvent('download'), page.click('#csv')]);
      const saved = path.join(ctx.temp, 'plotted.csv');
      await download.saveAs(saved);
      const statsLines = new Set(csv.split('\n'));
      const savedLines = fs.readFileSync(saved, 'utf8').split('\n');
      check(savedLines[0] === csv.split('\n')[0], `the CSV's header: ${savedLines[0]}`);
      check(savedLines.length === rows.frame.length + 2 && savedLines.at(-1) === '',
        `${savedLines.length} lines for ${rows.frame.length} rows`);
      for (const line of savedLines.slice(1, -1)) {
        check(statsLines.has(line), `${run}: the CSV's row ${line} is no row of stats`);
      }
      const lines = csv.trim().split(/\r?\n/);
      const header = lines[0].split(',');
      const at = (name) => header.indexOf(name);
      check(at('frame') >= 0 && COLUMNS.every((c) => at(c) >= 0), `stats columns: ${lines[0]}`);
      const stats = new Map(lines.slice(1).map((line) => {
        const values = line.split(',');
        return [Number(values[at('frame')]), values];
      }));
      check(rows.frame.length >= 500, `${run}: only ${rows.frame.length} rows plotted on the way to frame 4000`);
      check(rows.frame[0] === 0 && rows.frame.slice(-4).join() === '4000,4001,4002,4003',
        `${run}: plotted frames ${rows.frame.slice(0, 3)} ... ${rows.frame.slice(-4)}`);
      for (let i = 0; i < rows.frame.length; ++i) {
        const want = stats.get(rows.frame[i]);
        check(want, `${run}: no stats row for frame ${rows.frame[i]}`);
        for (const column of COLUMNS) {
          const have = rows[column][i];
          const expected = Number(want[at(column)]);
          const exact = column === 'near_dung' || column === 'reached';
          // The CSV has three decimals: equal to within half of the last one.
          const ok = exact ? have === expected : Math.abs(have - expected) <= 0.0005 + 1e-9;
          check(ok, `${run} frame ${rows.frame[i]} ${column}: plotted ${have}, stats ${expected}`);
        }
      }
      await page.close();
    }
  },

  // A run with every value chosen is the run that sweep makes of the same choice: the same
  // scenario values and the same mean distance from the dung after the frames.
  async sweep_agrees_with_overrides(ctx) {
    const run = RUNS[3];
    const page = await labPage(ctx, `${run}&frame=3000`);
    await pausedAt(page, 3000);
    const args = recordArgs(run).slice(2);
    const csv = runLab(ctx.lab, ['sweep', '--seeds', '7..7', '--frames', '3000', ...args,
      '--jobs', '1', '--csv', '-']);
    const [head, line] = csv.trim().split(/\r?\n/);
    const row = Object.fromEntries(head.split(',').map((k, i) => [k, line.split(',')[i]]));
    const shown = await page.evaluate(() => ({
      start: document.getElementById('start').value, dung: document.getElementById('dung').value,
      eater: document.getElementById('eater').value, flies: document.getElementById('flies').value,
      mean: window.flyswarmLab.rows().mean_dung.at(-1), title: document.title }));
    check(shown.start === `${row.start_x},${row.start_y}` && shown.dung === `${row.dung_x},${row.dung_y}` &&
      shown.eater === `${row.eater_x},${row.eater_y}` && shown.flies === row.flies,
      `the page's scenario ${JSON.stringify(shown)}, the sweep's ${line}`);
    check(Math.abs(shown.mean - Number(row.final_mean_dung)) <= 0.0005 + 1e-9,
      `mean_dung after 3000 frames: page ${shown.mean}, sweep ${row.final_mean_dung}`);
  },
};

process.exitCode = await runCase('web_test', CASES, process.argv.slice(2));

// SPDX-License-Identifier: MIT
// The sweep page in Debian's firefox-esr, over WebDriver BiDi: its CSV equal to `flyswarm-lab
// sweep` with 1 and 4 Workers, bad fragments refused in the lab's words naming their key, and
// Workers terminated mid-sweep (with an error event and silently) losing no row.
//
//   node --experimental-websocket firefox_sweep_test.mjs --site DIR --lab FLYSWARM_LAB
import fs from 'node:fs';
import path from 'node:path';
import { session, startFirefox } from './bidi.mjs';
import { check, parseArgs, runLab, serve, tempDir, waitFor } from './harness.mjs';

const GRID = {
  fragment: 'seeds=4..6&frames=1500&hunger=0.2,0.9&fear=0.1,0.7&flies=30,200',
  args: ['--seeds', '4..6', '--frames', '1500', '--hunger', '0.2,0.9', '--fear', '0.1,0.7',
    '--flies', '30,200'],
};
const LONG = {
  fragment: 'seeds=1..40&frames=2000&hunger=0.3,0.8&fear=0.2,0.6',
  args: ['--seeds', '1..40', '--frames', '2000', '--hunger', '0.3,0.8', '--fear', '0.2,0.6'],
};

function labSweep(lab, temp, sweep) {
  const file = path.join(temp, 'lab.csv');
  runLab(lab, ['sweep', ...sweep.args, '--jobs', '2', '--csv', file]);
  return fs.readFileSync(file, 'utf8');
}

const STATE = `(() => { const s = window.flyswarmSweep.state;
  return JSON.stringify({ running: s.running, written: s.written, runs: s.runs, retried: s.retried.size }); })()`;

// What "Download CSV" hands the browser: the text of the link's Blob, taken as the link is clicked.
const DOWNLOAD = `new Promise((resolve, reject) => {
  const click = HTMLAnchorElement.prototype.click;
  HTMLAnchorElement.prototype.click = function () {
    HTMLAnchorElement.prototype.click = click;
    fetch(this.href).then((r) => r.text()).then(resolve, reject);
  };
  document.getElementById('download').click();
})`;

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const site = await serve(args.site);
  const temp = tempDir();
  const firefox = await startFirefox(path.join(temp, 'profile'));
  let ff = null;
  try {
    ff = await session(firefox.url);
    const state = async () => JSON.parse(await ff.evaluate(STATE));
    const open = async (fragment) => {
      // Through a blank page: a new fragment alone would not load the page again.
      await ff.goto('about:blank');
      await ff.goto(`${site.url}sweep.html#${fragment}`);
      await waitFor('the sweep page to be ready', () => ff.evaluate('document.body.dataset.ready || null'));
      // Confirmations are accepted.
      await ff.evaluate('window.confirm = () => true; null');
    };
    const finished = () => waitFor('the sweep to end', async () => {
      const s = await state();
      return !s.running && s.runs > 0;
    }, 300000);

    const want = labSweep(args.lab, temp, GRID);
    for (const jobs of [1, 4]) {
      await open(`${GRID.fragment}&jobs=${jobs}`);
      check((await state()).runs === 0, 'opening a link ran something');
      await ff.click('#run');
      await finished();
      const have = await ff.evaluate(DOWNLOAD);
      check(have === want, `${jobs} Workers: the page's CSV differs from flyswarm-lab sweep's ` +
        `(${have.length} and ${want.length} bytes)`);
    }

    // Bad fragments: the command's own words, beside the key's field, and nothing runs.
    const BAD = [
      ['hunger', 'seeds=1..2&frames=10&hunger=1.5', ['--seeds', '1..2', '--frames', '10', '--hunger', '1.5']],
      ['start', 'seeds=1..2&frames=10&start=1000,2', ['--seeds', '1..2', '--frames', '10', '--start', '1000,2']],
      ['jobs', 'seeds=1..2&frames=10&jobs=0', ['--seeds', '1..2', '--frames', '10', '--jobs', '0']],
    ];
    for (const [key, fragment, bad] of BAD) {
      await open(fragment);
      let said = 'accepted';
      try {
        runLab(args.lab, ['sweep', ...bad, '--check', '--csv', '-']);
      } catch (error) {
        said = error.message;
      }
      const words = said.match(new RegExp(`--${key}: (.*); see: `));
      check(words, `the lab did not refuse ${fragment}: ${said}`);
      const line = `${key}: ${words[1]}`;
      await waitFor(`${fragment} refused`, async () => await ff.evaluate("document.getElementById('error').textContent") === line);
      check(await ff.evaluate(`document.getElementById('${key}-why').textContent`) === line, `no message beside ${key}`);
      await ff.click('#run');
      check((await state()).runs === 0, `${fragment} ran`);
    }

    // Workers terminated mid-sweep: one as a crash ends it (its error path), one silently (as a
    // browser's memory limit ends it, no event at all), found by the page's watchdog.
    const long = labSweep(args.lab, temp, LONG);
    await open(`${LONG.fragment}&jobs=3`);
    await ff.evaluate('window.flyswarmSweep.state.watchdogSeconds = 5; null');
    await ff.click('#run');
    const atWork = (slot) => waitFor(`Worker ${slot} at work on runs not yet lost`, () => ff.evaluate(`(() => {
      const s = window.flyswarmSweep.state;
      const job = s.workers[${slot}] && s.workers[${slot}].job;
      return Boolean(job && !s.retried.has(job.first)) || null; })()`), 300000);
    await atWork(0);
    await ff.evaluate('window.flyswarmSweep.loseWorker(0); null');
    await atWork(1);
    await ff.evaluate('window.flyswarmSweep.state.workers[1].worker.terminate(); null');
    await finished();
    const line = await ff.evaluate("document.getElementById('progress').textContent");
    check(/: done$/.test(line), line);
    check((await state()).retried >= 2, 'the silent Worker was not run again');
    check(await ff.evaluate(DOWNLOAD) === long, 'a terminated Worker lost a row');
    console.log('firefox sweep: passed');
    return 0;
  } catch (error) {
    console.error(`firefox sweep: FAILED: ${error.stack || error}`);
    return 1;
  } finally {
    if (ff) {
      ff.close();
    }
    firefox.stop();
    await site.close();
    fs.rmSync(temp, { recursive: true, force: true });
  }
}

process.exitCode = await main();

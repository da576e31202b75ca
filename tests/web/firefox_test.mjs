// SPDX-License-Identifier: MIT
// The pages in Debian's firefox-esr, driven over WebDriver BiDi (node's WebSocket; Playwright's
// Firefox driver asks for commands this Firefox lacks): the lab page's picture equal to
// `flyswarm-lab record`, served and as the single file from disk, its keys with the focus on
// the picture, Enter and Space on a focused button, the pause button and "new seed" by the
// mouse, and the program page's ending by a key.
//
//   node --experimental-websocket firefox_test.mjs --site DIR --lab FLYSWARM_LAB
import fs from 'node:fs';
import path from 'node:path';
import { session, startFirefox } from './bidi.mjs';
import { check, parseArgs, runLab, serve, tempDir, waitFor } from './harness.mjs';

// The canvas against a PNG file, decoded by the browser: null when equal.
function compareExpression(png) {
  return `(async () => {
    const bytes = Uint8Array.from(atob('${png}'), (c) => c.charCodeAt(0));
    const image = await createImageBitmap(new Blob([bytes], { type: 'image/png' }),
      { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
    const off = document.createElement('canvas');
    off.width = image.width;
    off.height = image.height;
    const ctx = off.getContext('2d');
    ctx.drawImage(image, 0, 0);
    const want = ctx.getImageData(0, 0, image.width, image.height).data;
    const screen = document.getElementById('screen');
    const have = screen.getContext('2d').getImageData(0, 0, screen.width, screen.height).data;
    if (want.length !== have.length) { return 'the sizes differ'; }
    let differ = 0;
    for (let i = 0; i < want.length; i += 4) {
      if (want[i] !== have[i] || want[i + 1] !== have[i + 1] || want[i + 2] !== have[i + 2]) { ++differ; }
    }
    return differ ? differ + ' pixels differ' : null;
  })()`;
}

async function main() {
  const args = parseArgs(process.argv.slice(2));
  const site = await serve(args.site);
  const temp = tempDir();
  const firefox = await startFirefox(path.join(temp, 'profile'));
  let ff = null;
  try {
    ff = await session(firefox.url);
    const frameOf = async () => Number((/frame (\d+)/.exec(await ff.title()) || [])[1]);
    await ff.goto(`${site.url}lab.html#seed=21&frame=300&fps=60`);
    await waitFor('the lab page paused at frame 300', async () => /frame 300 \u2014 60 frames\/s \u2014 paused$/.test(await ff.title()));
    const png = path.join(temp, 'record.png');
    runLab(args.lab, ['record', '--seed', '21', '--frames', '300', '--png', png]);
    const difference = await ff.evaluate(compareExpression(fs.readFileSync(png).toString('base64')));
    check(difference === null, `Firefox's picture: ${difference}`);
    // The single file from disk, its Worker started from a Blob: the same picture.
    await ff.goto(`file://${path.resolve(args.site, '..', 'flyswarm-lab.html')}#seed=21&frame=300&fps=60`);
    await waitFor('the single file paused at frame 300', async () => /frame 300 \u2014 60 frames\/s \u2014 paused$/.test(await ff.title()));
    const single = await ff.evaluate(compareExpression(fs.readFileSync(png).toString('base64')));
    check(single === null, `Firefox's picture of the single file: ${single}`);
    await ff.goto(`${site.url}lab.html#seed=21&frame=300&fps=60`);
    await waitFor('the lab page paused at frame 300 again', async () => /frame 300 \u2014 60 frames\/s \u2014 paused$/.test(await ff.title()));
    // The page's keys, with the focus on the picture.
    await ff.evaluate("document.getElementById('screen').focus()");
    await ff.press('.');
    await waitFor('one frame by .', async () => (await frameOf()) === 301);
    await ff.press(' ');
    await waitFor('playing on Space', async () => (await frameOf()) > 310 && !/paused$/.test(await ff.title()));
    await ff.press(' ');
    await waitFor('paused on Space', async () => /paused$/.test(await ff.title()));
    // A focused button keeps Enter and Space: the page leaves them to the browser (not
    // prevented, none of its keys acts) and the focus stays. This Firefox does not press a
    // button for keys sent over BiDi (not even a bare page's button), so that the press itself,
    // once, is checked in Chromium.
    const paused = await frameOf();
    await ff.evaluate(`window.keysSeen = []; window.addEventListener('keydown', (e) =>
      keysSeen.push(e.key + (e.defaultPrevented ? ' prevented' : ''))); document.getElementById('step').focus()`);
    for (const [name, key] of [['Enter', '\uE007'], ['Space', ' ']]) {
      await ff.press(key);
      const seen = await waitFor(`${name} on the focused button`, async () => ff.evaluate('keysSeen.join()'));
      check(seen === (name === 'Enter' ? 'Enter' : ' '), `${name} on the focused button: ${seen}`);
      await new Promise((r) => setTimeout(r, 300));
      check((await frameOf()) === paused && /paused$/.test(await ff.title()),
        `${name} on the focused button: ${await ff.title()}`);
      check(await ff.evaluate('document.activeElement.id') === 'step', `${name}: the focus left "one frame"`);
      await ff.evaluate('keysSeen.length = 0');
    }
    // The pause button by the mouse plays again.
    const at = await frameOf();
    await ff.click('#pause');
    await waitFor('playing on the pause button', async () => (await frameOf()) > at + 5);
    await ff.click('#pause');
    await waitFor('paused on the pause button', async () => /paused$/.test(await ff.title()));
    // "new seed" by the mouse.
    await ff.click('#new-seed');
    await waitFor('a new seed', async () => !/seed 21 /.test(await ff.title()) && /seed \d+ /.test(await ff.title()));
    check(await ff.evaluate("document.getElementById('error').textContent") === '', 'new seed said something');
    // The program page: a key ends the run, in plain words.
    await ff.goto(`${site.url}index.html`);
    await waitFor('the program running', async () => /^flyswarm \u2014 seed \d+/.test(await ff.title()));
    await ff.press('q');
    const said = await waitFor('the end', async () => ff.evaluate("document.getElementById('ended').hidden ? '' : document.getElementById('status').textContent"));
    check(/^The run ended after \d+ frames: a key was pressed\.$/.test(said), `the program page said ${said}`);
    console.log('firefox: passed');
    return 0;
  } catch (error) {
    console.error(`firefox: FAILED: ${error.stack || error}`);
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

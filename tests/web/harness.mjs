// SPDX-License-Identifier: MIT
// What every web test needs: the site served on 127.0.0.1 on a free port, Debian's Chromium
// driven by playwright-core (no browser of its own), the native lab for the expected results,
// and a deadline-bound wait for a condition.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';

const TYPES = { '.html': 'text/html; charset=utf-8', '.js': 'text/javascript',
  '.css': 'text/css', '.wasm': 'application/wasm', '.png': 'image/png' };

// Serves `folder` on 127.0.0.1 on a free port; resolves to { url, close }.
export function serve(folder) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(root, name === '/' ? 'index.html' : name);
    if (!file.startsWith(root + path.sep) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      response.writeHead(404);
      response.end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
      'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => resolve({
      url: `http://127.0.0.1:${server.address().port}/`,
      close: () => new Promise((done) => { server.closeAllConnections(); server.close(done); }),
    }));
  });
}

// The flags this machine needs; Playwright adds a new empty profile and, as root, --no-sandbox.
export const CHROMIUM_ARGS = ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

export async function launch(npmDir) {
  const require = createRequire(path.join(path.resolve(npmDir), 'package.json'));
  const { chromium } = require('playwright-core');
  const browser = await chromium.launch({ executablePath: '/usr/bin/chromium', headless: true,
    args: CHROMIUM_ARGS });
  // Every page reports what it throws to waitFor.
  const newPage = browser.newPage.bind(browser);
  browser.newPage = async (...options) => {
    const page = await newPage(...options);
    page.on('pageerror', (error) => PAGE_ERRORS.push(error.message));
    return page;
  };
  return browser;
}

// The errors thrown in any page that the browser opened: a test fails at the first one, at
// once, not at its deadline.
const PAGE_ERRORS = [];

export function pageErrors() {
  return PAGE_ERRORS;
}

function failOnPageError() {
  if (PAGE_ERRORS.length) {
    throw new Error(`the page threw: ${PAGE_ERRORS.join('; ')}`);
  }
}

// Polls `probe` until it gives a truthy value; fails with `what` after the deadline, and at
// once when a page threw.
export async function waitFor(what, probe, timeoutMs = 60000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    failOnPageError();
    try {
      last = await probe();
      if (last) {
        return last;
      }
    } catch (error) {
      last = error.message;
    }
    if (Date.now() > end) {
      throw new Error(`waited ${timeoutMs / 1000} s for ${what}; last: ${JSON.stringify(last)}`);
    }
    await new Promise((r) => setTimeout(r, 50));
  }
}

export function tempDir() {
  return fs.mkdtempSync(path.join(os.tmpdir(), 'flyswarm-web-'));
}

// Runs the native lab; its standard output, or a failure with its message.
export function runLab(lab, args) {
  const result = spawnSync(lab, args, { encoding: 'utf8', timeout: 120000 });
  if (result.status !== 0) {
    throw new Error(`${path.basename(lab)} ${args.join(' ')}: status ${result.status}: ${result.stderr}`);
  }
  return result.stdout;
}

export function check(condition, message) {
  if (!condition) {
    throw new Error(message);
  }
}

// A test's command line, "--key value" pairs ("--list" alone), as an object.
export function parseArgs(argv) {
  const args = {};
  for (let i = 0; i < argv.length; ++i) {
    const key = argv[i].replace(/^--?/, '');
    args[key] = key === 'list' ? true : argv[++i];
  }
  return args;
}

// The main of a file of Chromium cases: "--list" names them; "-k CASE" runs one against the
// site served here and a browser of its own, and cleans up after it. Resolves to the exit
// status: 0 passed, 1 failed, 2 no such case.
export async function runCase(file, cases, argv) {
  const args = parseArgs(argv);
  if (args.list) {
    console.log(Object.keys(cases).join('\n'));
    return 0;
  }
  const test = cases[args.k];
  if (!test) {
    console.error(`${file}: no case '${args.k}'; --list names them`);
    return 2;
  }
  const site = await serve(args.site);
  const browser = await launch(args.npm);
  const temp = tempDir();
  try {
    await test({ url: site.url, site: args.site, browser, lab: args.lab, temp, shot: args.shot,
      npm: args.npm });
    console.log(`${args.k}: passed`);
    return 0;
  } catch (error) {
    console.error(`${args.k}: FAILED: ${error.stack || error}`);
    return 1;
  } finally {
    await browser.close();
    await site.close();
    fs.rmSync(temp, { recursive: true, force: true });
  }
}

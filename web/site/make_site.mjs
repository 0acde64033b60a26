// Lays out the site: the page's files and the module in SITE, the service worker naming a
// cache after the files' contents; then in DIST the single-file page (everything inlined,
// for file://) and a zip of the site. Run by the build: node make_site.mjs SRC MODULE_DIR
// ICON SITE DIST VERSION
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';

const [src, moduleDir, icon, site, dist, version] = process.argv.slice(2);
mkdirSync(site, { recursive: true });
mkdirSync(dist, { recursive: true });
const files = { 'index.html': join(src, 'index.html'), 'page.js': join(src, 'page.js'),
  'style.css': join(src, 'style.css'), 'manifest.webmanifest': join(src, 'manifest.webmanifest'),
  'icon.svg': icon, 'wobbel.js': join(moduleDir, 'wobbel.js'),
  'wobbel.wasm': join(moduleDir, 'wobbel.wasm') };
for (const png of ['icon-192.png', 'icon-512.png', 'icon-maskable-512.png', 'apple-touch-icon.png']) {
  files[png] = join(src, png);
}
const stamped = new Set(['index.html', 'page.js']);  // the version they show
const hash = createHash('sha256');
for (const [name, from] of Object.entries(files)) {
  if (stamped.has(name)) writeFileSync(join(site, name), readFileSync(from, 'utf8').replace('@VERSION@', version));
  else copyFileSync(from, join(site, name));
  hash.update(name).update(readFileSync(join(site, name)));
}
const sw = readFileSync(join(src, 'sw.js'), 'utf8').replace('@SITE_HASH@', hash.digest('hex').slice(0, 16));
writeFileSync(join(site, 'sw.js'), sw);

// One HTML file: styles and scripts inline, the module's code as base64, no service worker
// and no manifest (neither works from file://).
const read = (name) => readFileSync(join(site, name), 'utf8');
const script = (code) => '<script>' + code.replace(/<\/script/gi, '<\\/script') + '</script>';
const iconData = 'data:image/svg+xml;base64,' + readFileSync(icon).toString('base64');
let html = read('index.html')
  .replace(/<link rel="manifest"[^>]*>\n/, '')
  .replace(/<link rel="apple-touch-icon"[^>]*>\n/, '')
  .replace('href="icon.svg"', `href="${iconData}"`)
  .replace('<link rel="stylesheet" href="style.css">', () => '<style>' + read('style.css') + '</style>')
  .replace('<script src="wobbel.js"></script>', () =>
    script('window.WOBBEL_WASM="' + readFileSync(join(site, 'wobbel.wasm')).toString('base64') + '";') +
    '\n' + script(read('wobbel.js')))
  .replace('<script src="page.js"></script>', () => script(read('page.js')));
writeFileSync(join(dist, `wobbel-web-${version}.html`), html);

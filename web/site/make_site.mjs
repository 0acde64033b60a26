// Lays out the site: the page's files and the module in SITE, the service worker naming a
// cache after the files' contents; then in DIST the single-file page (everything inlined,
// for file://). Run by the build: node make_site.mjs SRC MODULE_DIR ICON LICENSE SITE DIST
// VERSION
import { createHash } from 'node:crypto';
import { copyFileSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { join } from 'node:path';

// Debian's terser (found through NODE_PATH, as the build sets it): the page's script and the
// module's are sent minified, a third smaller after gzip.
const { minify } = createRequire(import.meta.url)('terser');

const [src, moduleDir, icon, license, site, dist, version] = process.argv.slice(2);
mkdirSync(site, { recursive: true });
mkdirSync(dist, { recursive: true });
const files = { 'index.html': join(src, 'index.html'), 'page.js': join(src, 'page.js'),
  'style.css': join(src, 'style.css'), 'manifest.webmanifest': join(src, 'manifest.webmanifest'),
  'icon.svg': icon, 'wobbel.js': join(moduleDir, 'wobbel.js'),
  'wobbel.wasm': join(moduleDir, 'wobbel.wasm'), 'about.html': join(src, 'about.html') };
for (const png of ['icon-192.png', 'icon-512.png', 'icon-maskable-512.png', 'apple-touch-icon.png']) {
  files[png] = join(src, png);
}
// The licence page carries the whole text of the GPL, from the LICENSE of the sources.
const escaped = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');
const gpl = readFileSync(license, 'utf8');
const fill = (text) => text.replace('@VERSION@', version)
  .replace('@GPL@', () => escaped(gpl.slice(gpl.lastIndexOf('\n', gpl.indexOf('GNU GENERAL PUBLIC LICENSE')) + 1)));
const stamped = (name) => name.endsWith('.html') || name === 'page.js';  // the version they show
const hash = createHash('sha256');
for (const [name, from] of Object.entries(files)) {
  if (name.endsWith('.js')) {
    const text = readFileSync(from, 'utf8');
    const { code } = await minify(stamped(name) ? fill(text) : text, { compress: true, mangle: true });
    writeFileSync(join(site, name), code);
  } else if (stamped(name)) writeFileSync(join(site, name), fill(readFileSync(from, 'utf8')));
  else copyFileSync(from, join(site, name));
  hash.update(name).update(readFileSync(join(site, name)));
}
const sw = readFileSync(join(src, 'sw.js'), 'utf8').replace('@SITE_HASH@', hash.digest('hex').slice(0, 16));
writeFileSync(join(site, 'sw.js'), sw);

// One HTML file: styles and scripts inline, the module's code as base64, no service worker
// and no manifest (neither works from file://). The licence page is a part of it that its link
// shows (#ueber).
const read = (name) => readFileSync(join(site, name), 'utf8');
const about = read('about.html');
const aboutPart = about.match(/<style>[^]*<\/style>/)[0].replace('</style>',
  '#ueber:not(:target) { display: none; }\n' +
  '#ueber:target { position: fixed; inset: 0; max-width: none; overflow: auto; z-index: 100;\n' +
  '  padding-inline: max(1.2em, calc((100% - 48em) / 2)); }\n</style>') +
  about.match(/<article id="ueber">[^]*<\/article>/)[0].replaceAll('href="./"', 'href="#"');
const script = (code) => '<script>' + code.replace(/<\/script/gi, '<\\/script') + '</script>';
const iconData = 'data:image/svg+xml;base64,' + readFileSync(icon).toString('base64');
let html = read('index.html')
  .replace('</body>', () => aboutPart + '\n</body>')
  .replace(/<a id="about" href="about.html"[^>]*>/, '<a id="about" href="#ueber">')
  .replace(/<link rel="manifest"[^>]*>\n/, '')
  .replace(/<link rel="apple-touch-icon"[^>]*>\n/, '')
  .replace('href="icon.svg"', `href="${iconData}"`)
  .replace('<link rel="stylesheet" href="style.css">', () => '<style>' + read('style.css') + '</style>')
  .replace('<script src="wobbel.js"></script>', () =>
    script('window.WOBBEL_WASM="' + readFileSync(join(site, 'wobbel.wasm')).toString('base64') + '";') +
    '\n' + script(read('wobbel.js')))
  .replace('<script src="page.js"></script>', () => script(read('page.js')));
writeFileSync(join(dist, `wobbel-web-${version}.html`), html);

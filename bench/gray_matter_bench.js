// Reads every article of a folder with gray-matter (js-yaml underneath), then
// writes each back with matter.stringify; prints the two times in seconds.
'use strict';
const fs = require('fs');
const path = require('path');
const matter = require('gray-matter');

const folder = process.argv[2];
const names = fs.readdirSync(folder).filter((n) => n.endsWith('.md')).sort();

let start = process.hrtime.bigint();
const files = [];
for (const name of names) {
  const text = fs.readFileSync(path.join(folder, name), 'utf8');
  // An options object turns off gray-matter's cache of parsed texts.
  const file = matter(text, {});
  files.push([name, file.data, file.content]);
}
const read = Number(process.hrtime.bigint() - start) / 1e9;

start = process.hrtime.bigint();
for (const [name, data, content] of files) {
  fs.writeFileSync(path.join(folder, name), matter.stringify(content, data));
}
const write = Number(process.hrtime.bigint() - start) / 1e9;
process.stdout.write(JSON.stringify({ files: files.length, read, write }) + '\n');

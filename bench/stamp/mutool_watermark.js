// mutool run mutool_watermark.js FILE [PASSWORD]: mutool's side of compare_peers.py, the
// same job as stamp_post: six Info entries, on every page a content stream that draws a
// text through a font resource (the page's earlier content wrapped in q/Q), and the change
// saved to FILE as an incremental update.
var path = scriptArgs[0];
var doc = new PDFDocument(path);
if (doc.needsPassword() && !doc.authenticatePassword(scriptArgs[1] || ''))
  throw new Error('password refused');

var info = doc.getTrailer().get('Info');
if (!info || !info.isDictionary()) {
  info = doc.addObject({});
  // The first change begins a new trailer: fetched again, not kept from before.
  doc.getTrailer().put('Info', info);
}
info.put('Title', doc.newString('Benchmark title'));
info.put('Author', doc.newString('Benchmark author'));
info.put('Subject', doc.newString('Benchmark subject'));
info.put('Keywords', doc.newString('benchmark, stamp'));
info.put('Creator', doc.newString('stamp_post'));
info.put('Producer', doc.newString('stamp_post producer'));

var text = 'PAXODOR WATERMARK';
var size = 24;
var font = new Font('Times-Roman');
var width = 0;
for (var i = 0; i < text.length; ++i)
  width += font.advanceGlyph(font.encodeCharacter(text.charCodeAt(i))) * size;
var fontRef = doc.addSimpleFont(font, 'Latin');

// An attribute of the page or, failing that, of the nearest node of the tree above it.
function inherited(page, key) {
  for (var node = page; node && node.isDictionary(); node = node.get('Parent')) {
    var value = node.get(key);
    if (value && !value.isNull()) return value;
  }
  return null;
}
function number(box, k) {
  return box.get(k).valueOf();
}

var count = doc.countPages();
for (var n = 0; n < count; ++n) {
  var page = doc.findPage(n);
  var box = inherited(page, 'MediaBox');
  var x = box ? (number(box, 0) + number(box, 2) - width) / 2 : 200;
  var y = box ? (number(box, 1) + number(box, 3) - size) / 2 : 400;
  // The font goes into the resources the page uses, wherever they are.
  var resources = inherited(page, 'Resources');
  if (!resources) {
    resources = doc.newDictionary();
    page.put('Resources', resources);
  }
  var fonts = resources.get('Font');
  if (!fonts || !fonts.isDictionary()) {
    fonts = doc.newDictionary();
    resources.put('Font', fonts);
  }
  fonts.put('WmF', fontRef);
  var before = doc.addStream('q\n', {});
  var after = doc.addStream(
      'Q q BT /WmF ' + size + ' Tf 1 0 0 rg ' + x.toFixed(2) + ' ' + y.toFixed(2) + ' Td (' + text +
          ') Tj ET Q\n',
      {});
  var contents = doc.newArray();
  contents.push(before);
  var old = page.get('Contents');
  if (old && old.isArray()) {
    for (var k = 0; k < old.length; ++k) contents.push(old.get(k));
  } else if (old && !old.isNull()) {
    contents.push(old);
  }
  contents.push(after);
  page.put('Contents', contents);
}
doc.save(path, 'incremental');

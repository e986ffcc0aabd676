/*
 * Parses PDF destinations and action dictionaries into typed action objects, reporting warnings on
 * malformed input. parseAction dispatches on the S name to one constructor per kind, and each
 * constructor reads its own keys. GoTo and GoToR share DestinationPair, which holds either an
 * explicit LinkDest parsed from an array or a named destination. File specifications go through
 * fileSpecName, which rewrites a PDF path as a Windows-style name. Both factories return null when
 * the built action's isOk() is false.
 */
#include "reader/link_action.h"

#include <cstring>

#include "reader/report_error.h"

namespace paxodor {

namespace {

bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Reads one coordinate of a destination: null leaves it unchanged, a number sets it.
// False for anything else.
bool readPosition(const PdfArray& array, int i, double* value, bool* change) {
  PdfObject element;
  array.get(i, &element);
  if (element.isNull()) return true;
  if (!element.isNum()) return false;
  *value = element.numValue();
  if (change) *change = true;
  return true;
}

}  // namespace

LinkDest::LinkDest(const PdfArray& array) {
  if (array.length() < 2) {
    reportError(kErrSyntaxWarning, -1, "Annotation destination array is too short");
    return;
  }
  PdfObject page;
  array.getRaw(0, &page);
  if (page.isInt()) {
    // An integer page is 0-based in the array, so 0 becomes page 1.
    pageNumber = page.intValue() + 1;
  } else if (page.isRef()) {
    pageIsRef = true;
    pageNumber = page.refNumber();
    pageGeneration = page.refGeneration();
  } else {
    reportError(kErrSyntaxWarning, -1, "Bad annotation destination");
    return;
  }
  PdfObject type;
  array.get(1, &type);
  if (!type.isName()) {
    reportError(kErrSyntaxWarning, -1, "Unknown annotation destination type");
    return;
  }
  auto badPosition = [] {
    reportError(kErrSyntaxWarning, -1, "Bad annotation destination position");
  };
  auto tooShort = [] {
    reportError(kErrSyntaxWarning, -1, "Annotation destination array is too short");
  };
  const char* name = type.name();
  if (std::strcmp(name, "XYZ") == 0) {
    kind = kDestXyz;
    double* values[3] = {&left, &top, &zoom};
    bool* flags[3] = {&changeLeft, &changeTop, &changeZoom};
    for (int i = 0; i < 3; ++i) {
      // Trailing values may be missing: [p /XYZ 10] sets only left and leaves top and zoom
      // unchanged.
      if (2 + i >= array.length()) break;
      if (!readPosition(array, 2 + i, values[i], flags[i])) {
        badPosition();
        return;
      }
    }
  } else if (std::strcmp(name, "Fit") == 0) {
    kind = kDestFit;
  } else if (std::strcmp(name, "FitB") == 0) {
    kind = kDestFitB;
  } else if (std::strcmp(name, "FitH") == 0 || std::strcmp(name, "FitBH") == 0 ||
             std::strcmp(name, "FitV") == 0 || std::strcmp(name, "FitBV") == 0) {
    if (array.length() < 3) {
      tooShort();
      return;
    }
    // name[3] is 'B' only for FitBH and FitBV, and the last character tells H from V; for example
    // FitBV gives box true and horizontal false, so kDestFitBV.
    const bool horizontal = name[std::strlen(name) - 1] == 'H';
    const bool box = name[3] == 'B';
    kind = horizontal ? (box ? kDestFitBH : kDestFitH) : (box ? kDestFitBV : kDestFitV);
    if (!readPosition(array, 2, horizontal ? &top : &left, horizontal ? &changeTop : &changeLeft)) {
      badPosition();
      // A bad coordinate downgrades the kind to plain Fit, but ok is still set below.
      kind = kDestFit;
    }
  } else if (std::strcmp(name, "FitR") == 0) {
    if (array.length() < 6) {
      tooShort();
      return;
    }
    kind = kDestFitR;
    double* values[4] = {&left, &bottom, &right, &top};
    for (int i = 0; i < 4; ++i) {
      PdfObject element;
      array.get(2 + i, &element);
      if (element.isNum()) {
        *values[i] = element.numValue();
      } else {
        badPosition();
        // Unlike XYZ, a bad FitR value does not stop the loop: the kind becomes Fit and the
        // remaining values are still read.
        kind = kDestFit;
      }
    }
  } else {
    reportError(kErrSyntaxWarning, -1, "Unknown annotation destination type");
    return;
  }
  ok = true;
}

void DestinationPair::read(const PdfObject& value) {
  if (value.isName()) {
    namedDest = std::make_unique<ByteString>(value.name());
  } else if (value.isString()) {
    namedDest = std::make_unique<ByteString>(*value.string());
  } else if (value.isArray()) {
    dest = std::make_unique<LinkDest>(*value.array());
    // A destination array that failed to parse is dropped, so the owning action's isOk() sees
    // neither form.
    if (!dest->ok) dest.reset();
  } else {
    reportError(kErrSyntaxWarning, -1, "Illegal annotation destination");
  }
}

std::unique_ptr<LinkAction> LinkAction::parseDest(const PdfObject& dest) {
  auto action = std::make_unique<LinkGoTo>(dest);
  if (!action->isOk()) return nullptr;
  return action;
}

std::unique_ptr<LinkAction> LinkAction::parseAction(const PdfObject& object,
                                                    const ByteString* baseUri) {
  if (!object.isDict()) {
    reportError(kErrSyntaxWarning, -1, "Bad annotation action");
    return nullptr;
  }
  PdfDict* dict = object.dict();
  PdfObject type;
  dict->lookup("S", &type);
  if (!type.isName()) {
    reportError(kErrSyntaxWarning, -1, "Bad annotation action");
    return nullptr;
  }
  std::unique_ptr<LinkAction> action;
  const char* s = type.name();
  PdfObject a, b;
  if (std::strcmp(s, "GoTo") == 0) {
    action = std::make_unique<LinkGoTo>(*dict->lookup("D", &a));
  } else if (std::strcmp(s, "GoToR") == 0) {
    action = std::make_unique<LinkGoToR>(*dict->lookup("F", &a), *dict->lookup("D", &b));
  } else if (std::strcmp(s, "Launch") == 0) {
    action = std::make_unique<LinkLaunch>(object);
  } else if (std::strcmp(s, "URI") == 0) {
    action = std::make_unique<LinkURI>(*dict->lookup("URI", &a), baseUri);
  } else if (std::strcmp(s, "Named") == 0) {
    action = std::make_unique<LinkNamed>(*dict->lookup("N", &a));
  } else if (std::strcmp(s, "Movie") == 0) {
    action = std::make_unique<LinkMovie>(*dict->lookupRaw("Annot", &a), *dict->lookup("T", &b));
  } else {
    // An unrecognised S name is kept by name and counts as ok, so it never makes parseAction
    // return null.
    action = std::make_unique<LinkUnknown>(s);
  }
  if (!action->isOk()) return nullptr;
  return action;
}

LinkGoToR::LinkGoToR(const PdfObject& fileSpec, const PdfObject& dest) {
  fileName = fileSpecName(fileSpec);
  target.read(dest);
}

LinkLaunch::LinkLaunch(const PdfObject& action) {
  PdfObject f;
  action.dict()->lookup("F", &f);
  if (!f.isNull()) {
    fileName = fileSpecName(f);
    return;
  }
  PdfObject win;
  action.dict()->lookup("Win", &win);
  if (!win.isDict()) {
    reportError(kErrSyntaxWarning, -1, "Bad launch-type link action");
    return;
  }
  PdfObject file, params;
  win.dict()->lookup("F", &file);
  fileName = fileSpecName(file);
  win.dict()->lookup("P", &params);
  if (params.isString()) parameters = std::make_unique<ByteString>(*params.string());
}

LinkURI::LinkURI(const PdfObject& value, const ByteString* baseUri) {
  if (!value.isString()) {
    reportError(kErrSyntaxWarning, -1, "Illegal URI-type link");
    return;
  }
  const ByteString& s = *value.string();
  const char* text = s.text();
  // n is the length of the prefix before the first '/' or ':'. A ':' there means a scheme is
  // present: 'mailto:x' (n 6) is kept as it is, while 'a/b:c' stops at '/' and is not treated as
  // having one.
  const int n = static_cast<int>(std::strcspn(text, "/:"));
  if (n < s.length() && text[n] == ':') {
    uri = std::make_unique<ByteString>(s);
  } else if (s.compareCStringN("www.", 4) == 0) {
    uri = std::make_unique<ByteString>("http://");
    uri->appendString(s);
  } else if (baseUri) {
    uri = std::make_unique<ByteString>(*baseUri);
    const int b = uri->length();
    if (b > 0 && uri->at(b - 1) != '/' && uri->at(b - 1) != '?') uri->appendChar('/');
    if (s.length() > 0 && text[0] == '/')
      uri->appendBytes(text + 1, s.length() - 1);
    else
      uri->appendString(s);
  } else {
    uri = std::make_unique<ByteString>(s);
  }
}

LinkNamed::LinkNamed(const PdfObject& value) {
  if (value.isName()) name = std::make_unique<ByteString>(value.name());
}

LinkMovie::LinkMovie(const PdfObject& annot, const PdfObject& titleValue) {
  if (annot.isRef()) {
    annotNumber = annot.refNumber();
    annotGeneration = annot.refGeneration();
  } else if (titleValue.isString()) {
    title = std::make_unique<ByteString>(*titleValue.string());
  }
  // Either a reference to the annotation or a title string is enough; when both are present, the
  // reference is kept and the title is ignored.
  if (!isOk())
    reportError(kErrSyntaxError, -1, "Movie action is missing both the Annot and T keys");
}

std::unique_ptr<ByteString> LinkAction::fileSpecName(const PdfObject& fileSpec) {
  std::unique_ptr<ByteString> name;
  if (fileSpec.isString()) {
    name = std::make_unique<ByteString>(*fileSpec.string());
  } else if (fileSpec.isDict()) {
    PdfObject value;
    fileSpec.dict()->lookup("DOS", &value);
    // The DOS entry wins over F whenever it is a string.
    if (!value.isString()) fileSpec.dict()->lookup("F", &value);
    if (value.isString()) name = std::make_unique<ByteString>(*value.string());
  }
  if (!name) {
    reportError(kErrSyntaxWarning, -1, "Illegal file spec in link");
    return nullptr;
  }

  int i = 0;
  const int n = name->length();
  // '//host/x' loses one slash and ends as '\host\x'. '/c/dir' becomes 'c:\dir'. '/server/share'
  // becomes '\\server\share'. A single-part '/file' becomes '\file'.
  if (n >= 2 && name->at(0) == '/' && name->at(1) == '/') {
    name->erase(0, 1);
  } else if (n >= 2 && name->at(0) == '/' && isAsciiLetter(name->at(1)) &&
             (n == 2 || name->at(2) == '/')) {
    name->text()[0] = name->at(1);
    name->text()[1] = ':';
    i = 2;
  } else if (n >= 1 && name->at(0) == '/') {
    // The scan starts at 2, so a slash must follow at least one name character, and a slash
    // escaped by a backslash does not count.
    for (int j = 2; j < n; ++j) {
      if (name->at(j) == '/' && name->at(j - 1) != '\\') {
        name->text()[0] = '\\';
        name->insertChar(0, '\\');
        i = 2;
        break;
      }
    }
  }
  for (; i < name->length(); ++i) {
    if (name->at(i) == '/') {
      name->text()[i] = '\\';
    } else if (name->at(i) == '\\' && i + 1 < name->length() && name->at(i + 1) == '/') {
      name->erase(i, 1);
    }
  }
  return name;
}

}  // namespace paxodor

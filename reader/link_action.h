#pragma once

#include <memory>

#include "reader/byte_string.h"
#include "reader/pdf_object.h"

namespace paxodor {

enum LinkActionKind : int32_t {
  kLinkGoTo = 0,
  kLinkGoToR = 1,
  kLinkLaunch = 2,
  kLinkUri = 3,
  kLinkNamed = 4,
  kLinkMovie = 5,
  kLinkUnknown = 6,
};

enum LinkDestKind : int32_t {
  kDestXyz = 0,
  kDestFit = 1,
  kDestFitH = 2,
  kDestFitV = 3,
  kDestFitR = 4,
  kDestFitB = 5,
  kDestFitBH = 6,
  kDestFitBV = 7,
};

// An explicit destination: a page (by reference or number) and a view.
class LinkDest {
 public:
  explicit LinkDest(const PdfArray& array);

  LinkDestKind kind = kDestXyz;
  bool pageIsRef = false;
  int pageNumber = 0;  // 1-based, or the object number when pageIsRef
  int pageGeneration = 0;
  double left = 0, bottom = 0, right = 0, top = 0, zoom = 0;
  bool changeLeft = false, changeTop = false, changeZoom = false;
  bool ok = false;
};

// A destination or an action dictionary, read into a typed action.
class LinkAction {
 public:
  virtual ~LinkAction() = default;
  virtual bool isOk() const = 0;
  virtual LinkActionKind kind() const = 0;

  // A go-to action for a destination; null when it cannot be used.
  static std::unique_ptr<LinkAction> parseDest(const PdfObject& dest);
  static std::unique_ptr<LinkAction> parseAction(const PdfObject& action,
                                                 const ByteString* baseUri);
  // A file specification as a Windows path name; null when it is not one.
  static std::unique_ptr<ByteString> fileSpecName(const PdfObject& fileSpec);
};

// Reads a destination object into either an explicit or a named destination.
struct DestinationPair {
  std::unique_ptr<LinkDest> dest;
  std::unique_ptr<ByteString> namedDest;
  void read(const PdfObject& value);
};

class LinkGoTo : public LinkAction {
 public:
  explicit LinkGoTo(const PdfObject& dest) { target.read(dest); }
  bool isOk() const override { return target.dest || target.namedDest; }
  LinkActionKind kind() const override { return kLinkGoTo; }
  DestinationPair target;
};

class LinkGoToR : public LinkAction {
 public:
  LinkGoToR(const PdfObject& fileSpec, const PdfObject& dest);
  bool isOk() const override { return fileName && (target.dest || target.namedDest); }
  LinkActionKind kind() const override { return kLinkGoToR; }
  std::unique_ptr<ByteString> fileName;
  DestinationPair target;
};

class LinkLaunch : public LinkAction {
 public:
  explicit LinkLaunch(const PdfObject& action);
  bool isOk() const override { return fileName != nullptr; }
  LinkActionKind kind() const override { return kLinkLaunch; }
  std::unique_ptr<ByteString> fileName;
  std::unique_ptr<ByteString> parameters;
};

class LinkURI : public LinkAction {
 public:
  LinkURI(const PdfObject& uri, const ByteString* baseUri);
  bool isOk() const override { return uri != nullptr; }
  LinkActionKind kind() const override { return kLinkUri; }
  std::unique_ptr<ByteString> uri;
};

class LinkNamed : public LinkAction {
 public:
  explicit LinkNamed(const PdfObject& name);
  bool isOk() const override { return name != nullptr; }
  LinkActionKind kind() const override { return kLinkNamed; }
  std::unique_ptr<ByteString> name;
};

class LinkMovie : public LinkAction {
 public:
  LinkMovie(const PdfObject& annot, const PdfObject& title);
  bool isOk() const override { return annotNumber >= 0 || title; }
  LinkActionKind kind() const override { return kLinkMovie; }
  int annotNumber = -1;
  int annotGeneration = 0;
  std::unique_ptr<ByteString> title;
};

class LinkUnknown : public LinkAction {
 public:
  explicit LinkUnknown(const char* type) : action(std::make_unique<ByteString>(type)) {}
  bool isOk() const override { return action != nullptr; }
  LinkActionKind kind() const override { return kLinkUnknown; }
  std::unique_ptr<ByteString> action;
};

}  // namespace paxodor

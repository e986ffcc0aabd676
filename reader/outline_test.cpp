/*
 * Tests the outline reader, link destinations and actions, and optional content, by opening small
 * documents built from object texts or by parsing single values. openWith supplies the catalog and
 * an empty page tree, splicing extra catalog entries in, so each test lists only the objects it
 * studies. Expected values follow the parsing rules: Dest wins over A, loops end lists, policies
 * skip unknown groups, and self-referencing arrays finish within the limits.
 */
#include "reader/outline.h"

#include <gtest/gtest.h>

#include "reader/link_action.h"
#include "reader/optional_content.h"
#include "reader/testing/document_test_support.h"
#include "reader/testing/test_streams.h"

namespace paxodor {
namespace {

using testing::buildPdf;
using testing::openBytes;

using testing::parse;

std::unique_ptr<testing::OpenedDocument> openWith(const std::string& catalogExtra,
                                                  std::map<int, std::string> objects) {
  // Overwrites any object 1 or 2 passed in.
  objects[1] = "<< /Type /Catalog /Pages 2 0 R " + catalogExtra + " >>";
  objects[2] = "<< /Type /Pages /Kids [] /Count 0 >>";
  return openBytes(buildPdf(objects));
}

TEST(OutlineTest, SiblingsTitlesActionsAndLoops) {
  auto opened = openWith("/Outlines 3 0 R",
                         {{3, "<< /First 4 0 R /Last 7 0 R >>"},
                          {4,
                           "<< /Title <FEFF004100420043> /Next 5 0 R /Count 3 "
                           "/Dest [0 /Fit] /A << /S /URI /URI (x) >> >>"},
                          {5,
                           "<< /Title (\x80\xad) /Next 6 0 R /Dest [0 /XYZ (bad)] "
                           "/A << /S /Named /N /NextPage >> >>"},
                          {6, "<< /Next 4 0 R /Count -1 /A << /S /GoToR /D [0 /Fit] >> >>"},
                          {7, "<< /Title (never reached) >>"}});
  ASSERT_TRUE(opened->doc->ok());
  const auto* items = opened->doc->outline()->items();
  ASSERT_NE(items, nullptr);
  // Items 4, 5 and 6 are read; 6's Next returns to 4 and is reported as a loop, so object 7, the
  // Last, is never reached.
  ASSERT_EQ(items->size(), 3u);  // the Next back to the first item ends the list
  const OutlineItem& first = *(*items)[0];
  EXPECT_EQ(first.title, (std::vector<uint32_t>{'A', 'B', 'C'}));
  // Count 3 is positive, so the item starts open; item 6's Count -1 keeps it closed.
  EXPECT_TRUE(first.startsOpen);
  ASSERT_NE(first.action, nullptr);
  // Item 4 has both Dest and A; Dest wins, so the action is a GoTo rather than a URI.
  ASSERT_EQ(first.action->kind(), kLinkGoTo);
  const LinkDest* dest = static_cast<LinkGoTo*>(first.action.get())->target.dest.get();
  ASSERT_NE(dest, nullptr);
  // The integer page 0 in the Dest is reported as page 1.
  EXPECT_EQ(dest->pageNumber, 1);
  EXPECT_EQ(dest->kind, kDestFit);
  const OutlineItem& second = *(*items)[1];
  EXPECT_EQ(second.title, (std::vector<uint32_t>{0x2022, 0}));
  EXPECT_EQ(second.action, nullptr);  // a Dest that is unusable hides a good A
  EXPECT_FALSE((*items)[2]->startsOpen);
  EXPECT_EQ((*items)[2]->action, nullptr);  // GoToR without F

  // Without Last the outline is unusable and items() is null.
  auto none = openWith("/Outlines << /First 4 0 R >>", {{4, "<< >>"}});
  ASSERT_TRUE(none->doc->ok());
  EXPECT_EQ(none->doc->outline()->items(), nullptr);
}

TEST(LinkActionTest, Destinations) {
  struct Case {
    const char* text;
    bool ok;
    LinkDestKind kind;
    bool changeTop;
    double top;
  } cases[] = {
      {"[5 0 R /XYZ null 700 null]", true, kDestXyz, true, 700},
      {"[0 /XYZ (s) 1 2]", false, kDestXyz, false, 0},
      {"[0 /FitH /name]", true, kDestFit, false, 0},
      {"[0 /FitBH 40]", true, kDestFitBH, true, 40},
      {"[0 /FitR 1 2 3]", false, kDestFitR, false, 0},
      {"[0 /FitR 1 2 3 /x]", true, kDestFit, false, 0},
      {"[0 /Bogus]", false, kDestFit, false, 0},
      {"[/Name /Fit]", false, kDestFit, false, 0},
      {"[0]", false, kDestFit, false, 0},
  };
  for (const Case& c : cases) {
    PdfObject array = parse(c.text);
    LinkDest dest(*array.array());
    EXPECT_EQ(dest.ok, c.ok) << c.text;
    // Rows expected to fail check only ok, so their remaining fields are not compared.
    if (!c.ok) continue;
    EXPECT_EQ(dest.kind, c.kind) << c.text;
    EXPECT_EQ(dest.changeTop, c.changeTop) << c.text;
    EXPECT_EQ(dest.top, c.top) << c.text;
  }
  PdfObject ref = parse("[5 0 R /XYZ null 700 null]");
  LinkDest withRef(*ref.array());
  // A reference as the page sets pageIsRef and keeps its object number as pageNumber; the null
  // arguments leave left and zoom unchanged.
  EXPECT_TRUE(withRef.pageIsRef);
  EXPECT_EQ(withRef.pageNumber, 5);
  EXPECT_FALSE(withRef.changeLeft);
  EXPECT_FALSE(withRef.changeZoom);
}

TEST(LinkActionTest, ActionsUrisAndFileNames) {
  ByteString base("http://host/dir");
  struct UriCase {
    const char* uri;
    const ByteString* base;
    const char* expected;
  } uris[] = {{"www.a.org", &base, "http://www.a.org"},
              {"mailto:x/y", &base, "mailto:x/y"},
              {"/rel/x", &base, "http://host/dir/rel/x"},
              {"rel", &base, "http://host/dir/rel"},
              {"rel", nullptr, "rel"}};
  // The table expects a bare www host to gain an http scheme, a URI with a scheme to stay as is,
  // and a relative URI to be joined to the base only when one is given.
  for (const UriCase& c : uris) {
    auto action =
        LinkAction::parseAction(parse(std::string("<< /S /URI /URI (") + c.uri + ") >>"), c.base);
    ASSERT_NE(action, nullptr) << c.uri;
    EXPECT_STREQ(static_cast<LinkURI*>(action.get())->uri->text(), c.expected) << c.uri;
  }
  auto launch =
      LinkAction::parseAction(parse("<< /S /Launch /Win << /F (a.exe) /P (-x) >> >>"), nullptr);
  ASSERT_NE(launch, nullptr);
  EXPECT_STREQ(static_cast<LinkLaunch*>(launch.get())->parameters->text(), "-x");
  auto named = LinkAction::parseDest(parse("/Chapter"));
  ASSERT_NE(named, nullptr);
  EXPECT_STREQ(static_cast<LinkGoTo*>(named.get())->target.namedDest->text(), "Chapter");
  // Trans gives an action of unknown kind, while Movie and a non-dictionary give no action at all.
  EXPECT_EQ(LinkAction::parseAction(parse("<< /S /Trans >>"), nullptr)->kind(), kLinkUnknown);
  EXPECT_EQ(LinkAction::parseAction(parse("<< /S /Movie >>"), nullptr), nullptr);
  EXPECT_EQ(LinkAction::parseAction(parse("(x)"), nullptr), nullptr);

  struct FileCase {
    const char* spec;
    const char* expected;
  } files[] = {{"(//srv/x)", "\\srv\\x"},          {"(/c)", "c:"},        {"(/c/a/b)", "c:\\a\\b"},
               {"(/srv/share)", "\\\\srv\\share"}, {"(/file)", "\\file"}, {"(a\\\\/b)", "a/b"},
               {"<< /DOS (d) /F (f) >>", "d"}};
  // The table expects backslash paths, a single leading letter component turned into a drive, and
  // in a dictionary the DOS entry taken over F.
  for (const FileCase& c : files) {
    auto name = LinkAction::fileSpecName(parse(c.spec));
    ASSERT_NE(name, nullptr) << c.spec;
    EXPECT_STREQ(name->text(), c.expected) << c.spec;
  }
}

TEST(OptionalContentTest, GroupsStatesPoliciesAndExpressions) {
  auto opened = openWith(
      "/OCProperties << /OCGs [10 0 R 11 0 R 12 0 R] /D << /OFF [11 0 R 99 0 R] "
      "/Order [(Label) 10 0 R [11 0 R] 12 0 R] >> >>",
      {{10, "<< /Type /OCG /Name (on) /Usage << /View << /ViewState /OFF >> >> >>"},
       {11, "<< /Type /OCG /Name (off) >>"},
       {12, "<< /Type /OCG /Name (also on) >>"},
       {20, "<< /Type /OCMD /OCGs [10 0 R 11 0 R] /P /AnyOn >>"},
       {21, "<< /Type /OCMD /OCGs [10 0 R 12 0 R] /P /AnyOff >>"},
       {22, "<< /Type /OCMD /OCGs [98 0 R] /P /AllOff >>"},
       {23, "<< /Type /OCMD /OCGs [98 0 R] /P /AnyOn >>"},
       {24, "<< /Type /OCMD /VE [/Not 10 0 R] >>"},
       {25, "<< /Type /OCMD /VE [/Or] >>"},
       {26, "<< /Type /OCMD /VE [/And] >>"}});
  ASSERT_TRUE(opened->doc->ok());
  OptionalContent* oc = opened->doc->optionalContent();
  // Group 11 is off through the OFF array, and 99 names no group so it is only reported. Group
  // 10's ViewState OFF sets viewState to 1 but leaves state on.
  ASSERT_EQ(oc->groups().size(), 3u);
  EXPECT_TRUE(oc->groups()[0]->state);
  EXPECT_EQ(oc->groups()[0]->viewState, 1);
  EXPECT_FALSE(oc->groups()[1]->state);
  const OcDisplayNode* root = oc->displayRoot();
  // The leading string labels the root; the unlabeled [11 0 R] after group 10 is merged under 10
  // rather than kept as its own node.
  EXPECT_EQ(root->label, (std::vector<uint32_t>{'L', 'a', 'b', 'e', 'l'}));
  ASSERT_EQ(root->childCount(), 2);  // groups 10 and 12
  EXPECT_EQ(root->child(0)->group, oc->groups()[0].get());
  ASSERT_EQ(root->child(0)->childCount(), 1);  // [11] went below group 10
  EXPECT_EQ(root->child(0)->child(0)->group, oc->groups()[1].get());

  struct Case {
    int object;
    bool visible;
  } cases[] = {{10, true},  {11, false}, {20, true},  {21, false}, {22, true},
               {23, false}, {24, false}, {25, false}, {26, true}};
  // 20 is AnyOn over on 10 and off 11, so true; 21 is AnyOff over on 10 and 12, so false. 22 and
  // 23 name only unknown 98 and keep their starting value, true for AllOff and false for AnyOn. 24
  // negates on group 10; 25 and 26 are empty Or and And.
  for (const Case& c : cases) {
    PdfObject ref;
    ref.setReference(c.object, 0);
    // Starts opposite the expected answer so an unset result fails.
    bool visible = !c.visible;
    EXPECT_TRUE(oc->isVisible(ref, &visible)) << c.object;
    EXPECT_EQ(visible, c.visible) << c.object;
  }
  PdfObject null;
  null.setNull();
  bool visible;
  // A null value cannot be judged, so isVisible returns false.
  EXPECT_FALSE(oc->isVisible(null, &visible));
}

TEST(OptionalContentTest, SelfReferencingOrderAndExpressionsFinishQuickly) {
  // An Order array holding itself twice, and a VE expression doing the same.
  auto opened = openWith("/OCProperties << /OCGs [10 0 R] /D << /Order 5 0 R >> >>",
                         {{5, "[10 0 R 5 0 R 5 0 R]"},
                          {6, "[/Or 6 0 R 6 0 R 10 0 R]"},
                          {7, "<< /Type /OCMD /VE 6 0 R >>"},
                          {10, "<< /Type /OCG /Name (g) >>"}});
  // Order reaches 5 0 R, whose own 5 0 R entries repeat on the path and are dropped. VE resolves
  // to object 6's array; its first operand 6 0 R meets 6 0 R again, counts as true and ends the
  // Or, so object 7 is visible.
  ASSERT_TRUE(opened->doc->ok());
  PdfObject ref;
  ref.setReference(7, 0);
  bool visible = false;
  EXPECT_TRUE(opened->doc->optionalContent()->isVisible(ref, &visible));
  EXPECT_TRUE(visible);
  // Deep direct nesting stops at the depth limit and counts as visible.
  std::string deep = "10 0 R";
  for (int i = 0; i < 60; ++i) deep = "[/Not " + deep + "]";
  PdfObject expression = parse(deep);
  // Sixty nested Nots pass the depth limit of 50, where the innermost level reports and returns
  // true; the test only requires the call to end.
  opened->doc->optionalContent()->evalVisibilityExpr(expression, 0);
}

}  // namespace
}  // namespace paxodor

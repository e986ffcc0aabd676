#include "engine/merge_objects.h"

#include <gtest/gtest.h>

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
}

#include <string>

namespace paxodor::engine {
namespace {

class MergeObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ctx_ = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
    ASSERT_NE(ctx_, nullptr);
    doc_ = pdf_create_document(ctx_);
  }
  void TearDown() override {
    pdf_drop_document(ctx_, doc_);
    fz_drop_context(ctx_);
  }

  // A new object parsed from `text`, or a stream with that dictionary and `data`.
  int add(const char* text, const char* data = nullptr) {
    pdf_obj* value = parse(text);
    pdf_obj* ref = nullptr;
    if (data) {
      fz_buffer* buf = fz_new_buffer_from_copied_data(
          ctx_, reinterpret_cast<const unsigned char*>(data), std::string(data).size());
      ref = pdf_add_stream(ctx_, doc_, buf, value, 0);
      fz_drop_buffer(ctx_, buf);
    } else {
      ref = pdf_add_object(ctx_, doc_, value);
    }
    pdf_drop_obj(ctx_, value);
    const int num = pdf_to_num(ctx_, ref);
    pdf_drop_obj(ctx_, ref);
    return num;
  }
  pdf_obj* parse(const std::string& text) {
    fz_stream* stm =
        fz_open_memory(ctx_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    pdf_lexbuf lex;
    pdf_lexbuf_init(ctx_, &lex, PDF_LEXBUF_SMALL);
    pdf_obj* obj = pdf_parse_stm_obj(ctx_, doc_, stm, &lex);
    pdf_lexbuf_fin(ctx_, &lex);
    fz_drop_stream(ctx_, stm);
    return obj;
  }
  pdf_obj* object(int num) { return pdf_load_object(ctx_, doc_, num); }
  std::string print(pdf_obj* obj) {
    size_t len = 0;
    char buf[512];
    char* s = pdf_sprint_obj(ctx_, buf, sizeof buf, &len, obj, 1, 0);
    std::string out(s, len);
    if (s != buf) fz_free(ctx_, s);
    return out;
  }
  std::string printObject(int num) {
    pdf_obj* obj = object(num);
    std::string out = print(obj);
    pdf_drop_obj(ctx_, obj);
    return out;
  }

  fz_context* ctx_ = nullptr;
  pdf_document* doc_ = nullptr;
};

// Objects equal in value (and streams equal in data too) are merged into the first of
// them; whatever differs in data, in kind or in a reference's number is kept apart.
TEST_F(MergeObjects, MergesOnlyWhatIsEqualInValueKindAndData) {
  const int image = add("<</Subtype/Image/Width 2>>", "abc");
  const int imageAgain = add("<</Subtype/Image/Width 2>>", "abc");
  const int otherData = add("<</Subtype/Image/Width 2>>", "abd");
  const int emptyStream = add("<</Kind 1>>", "");
  const int sameDictNoStream = add("<</Kind 1/Length 0>>");
  const int font = add("<</Type/Font/FontFile 1 0 R>>");
  const int fontAgain = add("<</Type/Font/FontFile 1 0 R>>");
  const int fontOtherRef = add("<</Type/Font/FontFile 2 0 R>>");
  EXPECT_EQ(mergeEqualObjects(ctx_, doc_), 2);

  // Everything refers to the second of each pair, at every depth and from the trailer.
  const std::string users = "<</XObject<</A " + std::to_string(imageAgain) + " 0 R/B " +
                            std::to_string(otherData) + " 0 R>>/Fonts[[" +
                            std::to_string(fontAgain) + " 0 R]" + std::to_string(fontOtherRef) +
                            " 0 R]/Kinds[" + std::to_string(emptyStream) + " 0 R " +
                            std::to_string(sameDictNoStream) + " 0 R]>>";
  const int resources = add(users.c_str());
  pdf_dict_puts_drop(ctx_, pdf_trailer(ctx_, doc_), "Extra",
                     pdf_new_indirect(ctx_, doc_, imageAgain, 0));
  mergeEqualObjects(ctx_, doc_);
  const std::string expected = "<</XObject<</A " + std::to_string(image) + " 0 R/B " +
                               std::to_string(otherData) + " 0 R>>/Fonts[[" + std::to_string(font) +
                               " 0 R]" + std::to_string(fontOtherRef) + " 0 R]/Kinds[" +
                               std::to_string(emptyStream) + " 0 R " +
                               std::to_string(sameDictNoStream) + " 0 R]>>";
  EXPECT_EQ(printObject(resources), expected);
  EXPECT_EQ(pdf_to_num(ctx_, pdf_dict_gets(ctx_, pdf_trailer(ctx_, doc_), "Extra")), image);
}

// The merged file is complete: the writer leaves out the copies, and what remains still
// reads back with every reference in place.
TEST_F(MergeObjects, WrittenFileKeepsOneCopy) {
  const int first = add("<</Subtype/Image>>", "pixels");
  const int second = add("<</Subtype/Image>>", "pixels");
  const std::string users =
      "<</A " + std::to_string(first) + " 0 R/B " + std::to_string(second) + " 0 R>>";
  pdf_dict_puts_drop(ctx_, pdf_dict_gets(ctx_, pdf_trailer(ctx_, doc_), "Root"), "Users",
                     pdf_add_object_drop(ctx_, doc_, parse(users)));
  EXPECT_EQ(mergeEqualObjects(ctx_, doc_), 1);

  fz_buffer* buf = fz_new_buffer(ctx_, 1024);
  fz_output* out = fz_new_output_with_buffer(ctx_, buf);
  pdf_write_options opts = pdf_default_write_options;
  opts.do_garbage = 2;
  pdf_write_document(ctx_, doc_, out, &opts);
  fz_close_output(ctx_, out);
  fz_drop_output(ctx_, out);
  fz_stream* stm = fz_open_buffer(ctx_, buf);
  pdf_document* back = pdf_open_document_with_stream(ctx_, stm);
  pdf_obj* written = pdf_dict_getp(ctx_, pdf_trailer(ctx_, back), "Root/Users");
  pdf_obj* a = pdf_dict_gets(ctx_, written, "A");
  EXPECT_EQ(pdf_to_num(ctx_, a), pdf_to_num(ctx_, pdf_dict_gets(ctx_, written, "B")));
  fz_buffer* data = pdf_load_stream(ctx_, a);
  unsigned char* bytes = nullptr;
  const size_t size = fz_buffer_storage(ctx_, data, &bytes);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes), size), "pixels");
  fz_drop_buffer(ctx_, data);
  int streams = 0;
  for (int num = 1; num < pdf_count_objects(ctx_, back); ++num)
    streams += pdf_obj_num_is_stream(ctx_, back, num);
  EXPECT_EQ(streams, 1);
  pdf_drop_document(ctx_, back);
  fz_drop_stream(ctx_, stm);
  fz_drop_buffer(ctx_, buf);
}

// Objects that differ only in which of two equal objects they name are equal once those
// are merged: two copies of an image, each pointing at its own copy of one soft mask, and
// the forms that place them, become one of each. Pages stay apart however alike.
TEST_F(MergeObjects, MergesWhatTheMergingMakesEqual) {
  const int mask = add("<</Subtype/Image/Width 2/ColorSpace/DeviceGray>>", "ab");
  const int maskAgain = add("<</Subtype/Image/Width 2/ColorSpace/DeviceGray>>", "ab");
  const auto image = [&](int smask) {
    return add(("<</Subtype/Image/Width 2/SMask " + std::to_string(smask) + " 0 R>>").c_str(),
               "pixels");
  };
  const int first = image(mask), second = image(maskAgain);
  const auto form = [&](int img) {
    return add(
        ("<</Subtype/Form/Resources<</XObject<</I " + std::to_string(img) + " 0 R>>>>>>").c_str(),
        "/I Do");
  };
  const int formA = form(first), formB = form(second);
  const auto page = [&](int f) {
    return add(("<</Type/Page/Contents " + std::to_string(add("<<>>", "/F Do")) +
                " 0 R/Resources<</XObject<</F " + std::to_string(f) + " 0 R>>>>>>")
                   .c_str());
  };
  const int pageA = page(formA), pageB = page(formB);
  const int users = add(("[" + std::to_string(second) + " 0 R " + std::to_string(pageA) + " 0 R " +
                         std::to_string(pageB) + " 0 R]")
                            .c_str());
  // The mask, the image, the form and the page contents.
  EXPECT_EQ(mergeEqualObjects(ctx_, doc_), 4);
  EXPECT_EQ(printObject(users), "[" + std::to_string(first) + " 0 R " + std::to_string(pageA) +
                                    " 0 R " + std::to_string(pageB) + " 0 R]");
  EXPECT_NE(printObject(first).find("/SMask " + std::to_string(mask) + " 0 R"), std::string::npos);
  const std::string placed = "/XObject<</F " + std::to_string(formA) + " 0 R>>";
  EXPECT_NE(printObject(pageA).find(placed), std::string::npos) << printObject(pageA);
  EXPECT_NE(printObject(pageB).find(placed), std::string::npos) << printObject(pageB);
  EXPECT_EQ(printObject(pageA), printObject(pageB));
}

}  // namespace
}  // namespace paxodor::engine

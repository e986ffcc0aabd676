# The document layer: cross-reference data, security handlers and decryption, document,
# catalog and page tree, page attributes, outline, optional content and link actions.
target_sources(paxodor_reader PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/cross_ref_table.cpp
  ${CMAKE_CURRENT_LIST_DIR}/decrypt_stream.cpp
  ${CMAKE_CURRENT_LIST_DIR}/security_handler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_doc_encoding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page_attrs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/doc_catalog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pdf_document.cpp
  ${CMAKE_CURRENT_LIST_DIR}/link_action.cpp
  ${CMAKE_CURRENT_LIST_DIR}/outline.cpp
  ${CMAKE_CURRENT_LIST_DIR}/optional_content.cpp
)
# The ciphers and digests; a build of selected folders may have left their folder out.
if(NOT TARGET paxodor_crypto)
  add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/crypto ${PROJECT_BINARY_DIR}/reader/crypto)
endif()
target_link_libraries(paxodor_reader PUBLIC paxodor_crypto)

paxodor_add_test(NAME reader_document_test LABEL reader
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/cross_ref_table_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/security_handler_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pdf_document_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/page_attrs_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/outline_test.cpp
  LIBS paxodor_reader)

# Reads the fixtures made by qpdf and compares with what qpdf itself reports.
paxodor_add_test(NAME reader_document_oracle_test LABEL reader oracle
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/document_oracle_test.cpp
  LIBS paxodor_reader)

paxodor_add_fuzzer(NAME fuzz_open SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_open.cpp LIBS paxodor_reader)
paxodor_add_fuzzer(NAME fuzz_security SOURCES ${PROJECT_SOURCE_DIR}/fuzz/fuzz_security.cpp
  LIBS paxodor_reader)

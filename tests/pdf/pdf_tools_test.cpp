// The PDF tools' table: resolved once from a loaded engine, all 71 or none.
#include <gtest/gtest.h>

#include "pdf/fake_engine.h"

namespace {

// The table is one per process; each case starts from a fresh one.
struct PdfTools : ::testing::Test {
  void SetUp() override { pdf_edit_functions() = PdfEditFunctions{}; }
};

}  // namespace

TEST_F(PdfTools, BeforeTheEngineLoadedTriesAgainLater) {
  FakeEngine fake("missing_module");
  EXPECT_FALSE(pdf_tools_available(fake.engine));
  EXPECT_FALSE(pdf_edit_functions().tried);
  std::string error;
  EXPECT_FALSE(pdf_edit_ready(fake.engine, error));
  EXPECT_EQ(error, kPdfStatusMissing);

  pdf_engine_load_module(fake.engine, fake_module_path("vdpdf_fake_tools"));
  ASSERT_TRUE(pdf_engine_available(fake.engine));
  EXPECT_TRUE(pdf_tools_available(fake.engine));
  EXPECT_TRUE(pdf_edit_functions().tried);
  ASSERT_EQ(pdf_edit_functions().fn.size(), 71u);
  for (void* fn : pdf_edit_functions().fn) EXPECT_NE(fn, nullptr);
  error.clear();
  EXPECT_TRUE(pdf_edit_ready(fake.engine, error));
  EXPECT_EQ(error, "");
}

TEST_F(PdfTools, OneNameMissingAndTheToolsCantChangePdfs) {
  FakeEngine fake("vdpdf_fake_tools_no_device");
  ASSERT_TRUE(pdf_engine_available(fake.engine));  // pages still show
  EXPECT_FALSE(pdf_tools_available(fake.engine));
  EXPECT_TRUE(pdf_edit_functions().tried);
  ASSERT_EQ(pdf_edit_functions().fn.size(), 71u);
  EXPECT_EQ(pdf_edit_functions().fn.back(), nullptr);  // FPDF_DeviceToPage
  EXPECT_NE(pdf_edit_functions().fn.front(), nullptr);
  std::string error;
  EXPECT_FALSE(pdf_edit_ready(fake.engine, error));
  EXPECT_EQ(error, "This PDF engine can't change PDFs.");
}

TEST_F(PdfTools, TheRenderModuleAloneHasNoTools) {
  FakeEngine fake;
  ASSERT_TRUE(pdf_engine_available(fake.engine));
  EXPECT_FALSE(pdf_tools_available(fake.engine));
  // Never resolved again in the run.
  pdf_edit_functions().fn.clear();
  EXPECT_FALSE(pdf_tools_available(fake.engine));
  EXPECT_TRUE(pdf_edit_functions().fn.empty());
}

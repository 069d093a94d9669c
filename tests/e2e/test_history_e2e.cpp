// History records that one command writes and a later one reads, through orvo whole.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/format.h"
#include "common/text.h"
#include "kernels/history.h"
#include "orvo/import/import_fixtures.h"
#include "support/e2e.h"
#include "support/record_forms.h"
#include "support/tempdir.h"

using namespace testing_support;

namespace {

// "ff" with a typed window (power, xmin, xmax, weight), then "bf" with a typed r window,
// then "wr" and "end".
std::string ff_bf_wr(const std::string& window) {
  return "ff\n\n\n\n\n\nn\n" + window + "\n\n\n\nbf\n\n\nn\n0.01 50 0\n\n\n\n\n\nwr\n\nend\n";
}

// An import through the sub-menu, then "ff", "bf" and "wr": the back-transformed file's
// error column holds the mean error of the import record (columns 40-52 of line 3).
void import_then_back_transform(const std::string& import_answers, const std::string& window, const std::string& stem,
                                const std::string& type, const std::string& record_text) {
  ProgramRun run = run_orvo("\nin\n" + import_answers + "end\n" + ff_bf_wr(window));
  ASSERT_EQ(run.status, 0);
  ASSERT_TRUE(in_order(run.screen, {"open: " + stem + "." + type, "back transformation", "orvo(" + stem + ".ksp)> ",
                                    "open: " + stem + ".ksp"}))
      << run.screen;
  auto lines = read_lines(stem + ".ksp");
  ASSERT_GT(lines.size(), 23u + 100u);
  const std::string h3 = lines[4].substr(2);
  EXPECT_EQ(h3.substr(0, record_text.size()), record_text);
  const std::string field = h3.substr(39, 13);
  float mean = 0.0f;
  ASSERT_TRUE(common::read_real(field, 6, mean)) << h3;
  EXPECT_GT(mean, 0.0f);
  EXPECT_NE(mean, 1.0f);
  for (std::size_t i = 23; i < lines.size(); ++i) ASSERT_EQ(lines[i].substr(57, 13), field) << i;
}

}  // namespace

// Two transmission scans whose abscissa runs over 2 to 12 (a k-like range the transforms
// keep); "mm" averages them, and the back transform takes its errors from the record.
TEST(HistoryE2E, AveragedImportGivesTheBackTransformItsMeanError) {
  TempDir dir;
  fixtures::write_pref("      1      1", "      4", "e r t c ");
  for (int k = 0; k < 2; ++k) fixtures::write_scan("m" + std::to_string(k) + ".dat", 1, 400, 2.0, 0.025, 6.0);
  fixtures::write_list("list", {"m0.dat", "m1.dat"});
  import_then_back_transform("mm\n\nlist\n\nn\n\n\n\n\n", "0 3 11 4", "m1.dat", "mym",
                             "input: mmform; av. abs. error: ");
}

// Two scans of y and its error (letters e x a) around an edge at 10 eV, rebinned by "se".
TEST(HistoryE2E, RebinnedImportGivesTheBackTransformItsMeanError) {
  TempDir dir;
  fixtures::write_pref("      1      1", "      3", "e x a ");
  for (int k = 0; k < 2; ++k) {
    std::string s = "dense scan\n";
    for (int i = 0; i < 2400; ++i) {
      double e = -190.0 + 0.5 * i;
      s += fixtures::fmt("%.2f", e) + " " + fixtures::fmt("%.6f", 0.2 * std::sin(0.3 * e) + 0.01 * k) + " 0.01\n";
    }
    write_file("d" + std::to_string(k) + ".dat", s);
  }
  fixtures::write_list("list", {"d0.dat", "d1.dat"});
  import_then_back_transform("se\n\n10\n\n\n\nlist\n\n\n\n\n", "0 20 90 4", "d1.dat", "srm",
                             "input: sereme; av. abs. error: ");
}

namespace {

// data.rsp ("ff" of the FEFF path set, N 9, sigma^2 0.005, Hanning window 3 2 15.5 0.1) and
// data.ksp ("bf" of it, window 1.2 3.5 0), made by orvo once. kmin and Rmin lie below the
// 2.5 written into kmax and Rmax.
const std::pair<std::string, std::string>& transformed() {
  static const std::pair<std::string, std::string> files = [] {
    TempDir dir;
    copy_in("examples/orvo/feff0001.dat");
    const std::string ma = "ma\nfeff0001.dat\n\n\ny\n9\n\n\n\ny\n0.005\n\n\n\n\nn\ndata\n\n";
    const std::string filter = "ff\n\n\n\nh\n\nn\n3 2 15.5 0.1\n\n\n\nwr\n\nbf\n\n\nn\n1.2 3.5 0\n\n\n\n\nwr\n\n";
    run_orvo("\nin\n" + ma + "end\nre\ndata.ffc\n\n\n" + filter + "end\n");
    return std::pair{read_file("data.rsp"), read_file("data.ksp")};
  }();
  return files;
}

// The answers from "re" of e.rsp on: "bf" and "wr" (e.ksp).
const std::string BF = "\nre\ne.rsp\n\n\nbf\n\n\nn\n1.2 3.5 0\n\n\n\n\nwr\n\nend\n";
// "st" up to the fit dialogue, which is left unsaved; the data and the reference given.
std::string st(const std::string& data, const std::string& reference) {
  return "\nre\n" + data + "\n\n\nst\n\n\nn\n3.5 13\n\n1\n" + reference + "\n\n\n\nend\nn\nn\nend\n";
}
// A refused file: "re" of it; "st" with it as the reference, the file dialogue then left.
const std::string RE_RSP = "\nre\ne.rsp\n\n\nend\n", RE_KSP = "\nre\ne.ksp\n\n\nend\n";
const std::string ST_REFERENCE = "\nre\nref.ksp\n\n\nst\n\n\nn\n3.5 13\n\n1\ne.ksp\n\nend\nend\nend\n";

}  // namespace

// Every history field a command takes from a file, at every number form and at the ends
// of its range, through orvo whole: a form that reads gives what the writer's own text of
// the value gives, on the screen and in what the command writes; any other (a blank room,
// digits past it, a value beyond its range) is refused where the file is read, by "re" or
// by the command reading its reference, naming file, line and token, and the command then
// does not run on it.
TEST(HistoryE2E, EveryFieldAtEveryNumberFormThroughTheCommandThatTakesIt) {
  namespace f = kernels::fields;
  const struct {
    const kernels::RecordField* field;
    bool in_rsp;         // edited in data.rsp (to e.rsp), else in data.ksp (to e.ksp)
    int slot;            // the history line
    std::string record;  // the record edited; empty: the file's own
    std::string use, refused;
    double other = 0.0;  // the bound the record's other field gives: kmin 2, Rmin 1.2
  } uses[] = {
      {&f::fft_power, true, 12, "", BF, RE_RSP},
      {&f::fft_kmin, true, 12, "", BF, RE_RSP},
      {&f::fft_kmax, true, 12, "", BF, RE_RSP, 2.0},
      {&f::fft_param, true, 12, "", BF, RE_RSP},
      {&f::mean_error, true, 3, kernels::import_error_record("input: myform; average absolute error: ", 0.5f), BF,
       RE_RSP},
      {&f::bft_rmin, false, 15, "", st("e.ksp", "ref.ksp"), RE_KSP},
      {&f::bft_rmax, false, 15, "", st("e.ksp", "ref.ksp"), RE_KSP, 1.2},
      {&f::feff_n, false, 3, "", st("ref.ksp", "e.ksp"), ST_REFERENCE},
      {&f::feff_r, false, 3, "", st("ref.ksp", "e.ksp"), ST_REFERENCE},
      {&f::feff_sig2, false, 3, "", st("ref.ksp", "e.ksp"), ST_REFERENCE},
  };
  for (const auto& u : uses) {
    const kernels::RecordField& rf = *u.field;
    const std::string edited = u.in_rsp ? "e.rsp" : "e.ksp";
    // The fixture with the field's room holding a form; the command's screen and the
    // data rows of e.ksp.
    auto run_with = [&](const RecordForm* form, const std::string& answers) {
      TempDir dir;
      std::vector<std::string> lines = split_lines(u.in_rsp ? transformed().first : transformed().second);
      std::string& record = lines[static_cast<std::size_t>(u.slot) + 1];
      if (!u.record.empty()) record = "# " + common::pad(u.record, 80);
      if (form) record = "# " + with_form(record.substr(2), rf, *form);
      std::string text;
      for (const auto& l : lines) text += l + "\n";
      write_file(edited, text);
      write_file("ref.ksp", transformed().second);
      ProgramRun run = run_orvo(answers);
      // The screens of two runs differ only in their directories.
      for (std::size_t at; (at = run.screen.find(dir.path())) != std::string::npos;)
        run.screen.replace(at, dir.path().size(), "DIR");
      std::string rows;
      if (u.in_rsp && std::filesystem::exists("e.ksp")) {
        const auto out = read_lines("e.ksp");
        for (std::size_t i = 23; i < out.size(); ++i) rows += out[i] + "\n";
      }
      return std::pair{run, rows};
    };
    const std::string what = rf.item.name;
    const RecordForm writers{kernels::field_text(rf, 2.5), 1, 2.5f, ""};
    const auto [written, written_rows] = run_with(&writers, u.use);
    ASSERT_EQ(written.status, 0) << what << "\n" << written.screen;
    // The field is taken: the value 2.5 in it changes what the command does.
    const auto [own, own_rows] = run_with(nullptr, u.use);
    EXPECT_TRUE(own.screen != written.screen || own_rows != written_rows) << what;
    std::vector<RecordForm> forms = record_forms(rf);
    for (const RecordForm& end : range_forms(rf, u.other)) forms.push_back(end);
    for (const RecordForm& form : forms) {
      const std::string as = what + " \"" + form.text + "\"";
      if (form.why.empty()) {
        if (form.value != 2.5f) continue;
        const auto [run, rows] = run_with(&form, u.use);
        EXPECT_TRUE(run.screen == written.screen) << as << "\n" << run.screen;
        EXPECT_TRUE(rows == written_rows) << as;
        continue;
      }
      const auto [run, rows] = run_with(&form, u.refused);
      const std::string head =
          " READAT ERROR: wrong file format: " + edited + ", line " + std::to_string(u.slot + 2) + ": ";
      const std::size_t at = run.screen.find(head);
      ASSERT_NE(at, std::string::npos) << as << "\n" << run.screen;
      const std::size_t end = run.screen.find('\n', at);
      EXPECT_TRUE(says(run.screen.substr(at + head.size(), end - at - head.size()), form)) << as << "\n" << run.screen;
      EXPECT_EQ(run.screen.find("orvo(" + edited + ")> "), std::string::npos) << as;
      EXPECT_EQ(run.screen.find(" = "), std::string::npos) << as;
    }
  }
}

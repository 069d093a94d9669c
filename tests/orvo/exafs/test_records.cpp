/*
 * Checks the fixed-column text records that carry transform and FEFF settings in a data set's
 * history lines. Most records are written from known values, compared character by character and
 * then read back, since the readers depend on the writers' columns. The readers keep two failures
 * apart: a line without the record is absent, while a record with an unreadable field is a fault
 * that quotes the field.
 */
#include <gtest/gtest.h>

#include <utility>

#include "common/format.h"
#include "common/text.h"
#include "orvo/exafs/records.h"

using namespace orvo;

TEST(Records, ForwardAndPhaseRecordsInTheirColumns) {
  WindowSettings ws{3.0f, 1.3f, 15.95f, 4.0f, 1.0f, 'k'};
  EXPECT_EQ(forward_transform_record(ws),
            "fft: kpower: 3.0 kmin=   1.300     kmax=   15.95    bessel wheight:   4.000     ");
  ws.wtype = 'h';
  ws.param = 0.1f;
  EXPECT_EQ(forward_transform_record(ws),
            "fft: kpower: 3.0 kmin=   1.300     kmax=   15.95    hanning fract.:  0.1000     ");
  // A k power of 10 takes the blank of its label; one beyond the record's room is
  // refused where it is typed.
  for (const auto& [p, text] : {std::pair{10.0f, ":10.0"}, {-1.0f, ":-1.0"}, {-9.9f, ":-9.9"}, {100.0f, ":****"}}) {
    ws.power = p;
    // The slice is the label's colon and the four characters of the number. 10.0 fills all four,
    // and 100.0 needs five and becomes asterisks.
    EXPECT_EQ(forward_transform_record(ws).substr(11, 5), text) << p;
  }
  EXPECT_EQ(fft_phase_record('y'), common::pad("fft: phase corr.: y", 80));

  ForwardRecord fr;
  ASSERT_TRUE(
      read_forward_record("fft: kpower: 2.0 kmin=   1.300     kmax=   15.95    bessel wheight:   4.000", fr).ok());
  EXPECT_EQ(fr.power, 2.0f);
  EXPECT_EQ(fr.kmin, 1.3f);
  EXPECT_EQ(fr.kmax, 15.95f);
  EXPECT_EQ(fr.param, 4.0f);
  // The letter comes from the window's label, "bessel", and is not the 'k' that selects this
  // window in WindowSettings.
  EXPECT_EQ(fr.letter, 'b');
  // A blank line holds no record; what was read stays.
  EXPECT_TRUE(read_forward_record(common::pad("", 80), fr).absent);
  EXPECT_EQ(fr.kmax, 15.95f);
  EXPECT_EQ(read_forward_record("fft: kpower: *** kmin=   1.300     kmax=   15.95    bessel wheight:   4.000", fr)
                .fault.text(),
            "not a number: ***");
}

TEST(Records, BackTransformRecordAndItsWindow) {
  const std::string line = back_transform_record(1.9f, 3.2f, 0.0f);
  EXPECT_EQ(line, "bft: Rpower: 0.0 Rmin=   1.900     Rmax=   3.200    hanning fract.:   0.000     ");
  float rmin = -1, rmax = -1;
  ASSERT_TRUE(read_back_window(line, rmin, rmax).ok());
  EXPECT_EQ(rmin, 1.9f);
  EXPECT_EQ(rmax, 3.2f);
  EXPECT_EQ(read_back_window("bft: Rpower: 0.0 Rmin=   abc       Rmax=   3.200", rmin, rmax).fault.text(),
            "not a number: abc");
  // A fault in one field leaves both outputs as they were, so a caller keeps its earlier window.
  EXPECT_EQ(rmin, 1.9f);
  EXPECT_EQ(rmax, 3.2f);
}

TEST(Records, FeffRecordAndItsReaders) {
  const std::string line = feff_record(9.0, 2.5478, 1.0, static_cast<double>(0.005f), true);
  EXPECT_EQ(line, "input: fefchi: deg= 9.0 reff= 2.548 s02= 1.000 sig2=  0.5000E-02 lambda(k) = var");
  EXPECT_EQ(feff_record(6.0, 2.5, 0.9, 0.008, false).substr(64), " lambda(k) = 1.0");
  FeffRecord rec;
  ASSERT_TRUE(read_feff_record(line, rec).ok());
  EXPECT_EQ(rec.n, 9.0f);
  // The record holds three decimals, so 2.5478 comes back as 2.548.
  EXPECT_EQ(rec.r, 2.548f);
  EXPECT_EQ(rec.sig2, 0.005f);
  // A distance of 10 A or more takes the blank of its label, and is read back whole;
  // one of 100 A or more does not fit: no record to read.
  const std::string wide = feff_record(6.0, 10.5, 1.0, 0.005, true);
  EXPECT_EQ(wide.substr(23, 12), " reff=10.500");
  ASSERT_TRUE(read_feff_record(wide, rec).ok());
  EXPECT_EQ(rec.r, 10.5f);
  const std::string wider = feff_record(6.0, 100.5, 1.0, 0.005, true);
  // The distance has six characters: 10.500 just fits, 100.500 needs seven. The line still counts
  // as a FEFF record, so reading it is a fault and not an absence.
  EXPECT_EQ(wider.substr(29, 6), "******");
  EXPECT_TRUE(is_feff_record(wider));
  EXPECT_EQ(read_feff_record(wider, rec).fault.text(), "not a number: ******");
  EXPECT_TRUE(read_feff_record(common::pad("input: feffin:  s02=  0.9000", 80), rec).absent);

  float e = -1.0f;
  EXPECT_EQ(read_mean_error(common::pad("input: myform", 80), e).fault.text(), "a blank field in columns 40-52");
  ASSERT_TRUE(read_mean_error(common::pad("input: myform", 39) + common::g13(0.025f), e).ok());
  EXPECT_EQ(e, 0.025f);
  // Columns 40-52 of a FEFF record hold other text, so the line must be reported as absent and not
  // as a bad number.
  EXPECT_TRUE(read_mean_error(line, e).absent);
}

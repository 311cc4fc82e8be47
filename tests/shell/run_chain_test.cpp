// The Run chain and Start Detection: five presets over a study, their monitors and log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <tuple>

#include "pipeline/pipeline_buffers.h"
#include "pipeline/processing_chain.h"
#include "pipeline/processing_options.h"
#include "platform/message_box.h"
#include "platform/trace.h"
#include "tests/images/analyze_files.h"
#include "tests/images/ct_encodings.h"
#include "tests/pipeline/ct_phantom.h"
#include "tests/pipeline/run_presets.h"
#include "tests/shell/chain_replay.h"
#include "tests/shell/run_fixture.h"

namespace {

using namespace platform;
namespace headless = platform::headless;
using run_test::Run_Fixture;
using run_test::shown;

int count_of(const std::string& text, const std::string& needle) {
  int n = 0;
  for (std::size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
  return n;
}

int trace_count(const std::string& text) {
  int n = 0;
  for (const std::string& line : trace_lines()) n += line.find(text) != std::string::npos;
  return n;
}

class Run_Chain : public Run_Fixture {
 protected:
  // A study of `count` small CT slices IM1.dcm ... in dir, opened.
  Window small_study(int count = 3, int side = 64) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) names.push_back("IM" + std::to_string(i) + ".dcm");
    write_study(dir, names, side);
    return open_study(dir.path().string());
  }
  std::vector<std::string> monitor_titles() {
    std::vector<std::string> out;
    for (Window w : series_monitors()) out.push_back(get_window_text(w));
    return out;
  }
  // The study log in `folder` (dir when none is given).
  std::string log(const std::string& folder = {}) {
    return shell_test::read_text((folder.empty() ? dir.path().string() : folder) + "/enhance_proc.log");
  }

  test_support::Temp_Dir dir;
  headless::Session session;
};

TEST_F(Run_Chain, FivePresetsOverThePhantomStudy) {
  const std::string folder = phantom_study();
  if (folder.empty()) GTEST_SKIP() << "python3 with pydicom and numpy not available";
  const Window study = open_study(folder);
  ASSERT_TRUE(study);
  ASSERT_EQ(Study_State.slices.size(), 3u);
  keep_results_in(dir.path().string());
  Study_State.slices[1].process = 0;
  clear_trace();
  EXPECT_EQ(command(study, 40086), 0);

  const auto& files = Study_State.slice_files;
  const std::vector<std::string> titles = {"segm  2 : ", "MU-SE 3 : ", "MU-DE 4 : ", "MU-PP 5 : ", "MU-DD 6 : "};
  std::vector<std::string> expected;
  for (const auto& t : titles) expected.push_back(t + files[0]);
  EXPECT_EQ(monitor_titles(), expected);
  EXPECT_TRUE(trace_contains("Kestrova 1.0 - MU-DD 6 : " + dir.path().string()));
  EXPECT_TRUE(study_processed(study));
  EXPECT_EQ(Study_State.preset_step, -1);
  EXPECT_EQ(trace_count("mdi_tile"), 1);
  EXPECT_EQ(trace_count("cursor wait"), 5);
  EXPECT_EQ(current_cursor(), Cursor::arrow);
  for (std::size_t i : {0u, 2u}) EXPECT_NE(Study_State.slices[i].roi_mask, nullptr);

  const std::string text = log();
  EXPECT_EQ(count_of(text, " processed in :"), 10);
  EXPECT_EQ(count_of(text, files[1]), 0);
  for (int run = 2; run <= 6; ++run) EXPECT_EQ(count_of(text, "BADANIE NR " + std::to_string(run) + "\n"), 1);
  // The first run's header and records, as the "segm " preset sets the options.
  const std::string segm_header =
      "\n" + dir.path().string() +
      "\nBADANIE NR 2\nUstawienie okna=90 i poziomu=30\n\nStosowana segmentacja : \nBRAIN - Logical+FF ,\n"
      "parametry: lowthreshold=-20, highthreshold=50, trace=1.700000 .\nSTROKE - Logical2 ,\n"
      "parametry: lowlimit=10, highlimit=13, flexible=3.000000, lowlimitRG=8.000000, highlimitRG=0.700000 .\n"
      "Parametry MultiscaleDenoising : Parametry LocalContrastEn : Bez poprawy kontrastu\n"
      "power=1.000000 contextSize=2, range1=0.100000,range2=0.900000, range3=0.500000,power2=0.500000, "
      "flexibility=0.500000. Contrast enhancement levels (low-high) : 4 - 6 ; Differnece view : 0; LLBand - 0 \n"
      "Opcje wizualizacji : metoda=no adaptive , wyrównanie histogramu=1\n"
      "context_size=4, dyn_in=256, dyn_out=256, contrast_clip=30.000000, interp=0.000000, flexible=0.000000\n"
      "Przekształcenie jednostopniowe\n"
      "liczba poziomów dekompozycji 6; curvelets: liczba kątów=8 allcurvelets=0\n"
      "Typ filtru - Nazwa filtru - ocena - p.p. - f.p - KScale  - KDecom - KDecom2 - multiscale - reversible - "
      "UWTDcom - levels_n - histeq - komentarz\n"
      "0 -                 -     0 -    0 -   0 -    0 -  255 -  255 -        0 -          0 -        0 -     6 -     "
      "1 "
      "- \n";
  EXPECT_NE(text.find(segm_header), std::string::npos) << text.substr(0, 1500);
  // Per-slice lines and footer of each run, in this order; the time as asctime gives it.
  const std::string slice0 = "\n" + files[0] + "  processed in :", slice2 = "\n" + files[2] + "  processed in :";
  const std::string footer = " ms \n\n3 slices, Total processing time : ";
  EXPECT_EQ(count_of(text, slice0), 5);
  EXPECT_EQ(count_of(text, slice2), 5);
  EXPECT_EQ(count_of(text, footer), 5);
  EXPECT_EQ(count_of(text, " ms per slice\nKoniec testu "), 5);
  EXPECT_EQ(count_of(text, " -------------------\n\n"), 5);
  EXPECT_LT(text.find(slice0), text.find(slice2));
  EXPECT_LT(text.find(slice2), text.find(footer));
  ASSERT_GT(text.size(), 26u);
  EXPECT_EQ(text.substr(13, 1) + text.substr(16, 1) + text.substr(24, 2), "::\n\n") << text.substr(0, 30);

  // Each monitor shows the chain's own output for a processed slice and the display of
  // the slice left out.
  ASSERT_EQ(Study_State.monitors.size(), 5u);
  reset_processing_options();
  Pipeline_Buffers.slice_cache.release_all();
  std::uint8_t* masks[3] = {nullptr, nullptr, nullptr};
  for (int step = 0; step < 5; ++step) {
    SCOPED_TRACE(run_presets::names[step]);
    run_presets::apply(step, true);
    const std::int32_t brain = Processing_Options.brain_segmentation, stroke = Processing_Options.stroke_segmentation;
    for (int i : {0, 2}) {
      Processing_Options.brain_segmentation = brain;
      Processing_Options.stroke_segmentation = stroke;
      EXPECT_EQ(shown(Study_State.monitors[std::size_t(step)][std::size_t(i)]),
                chain_replay::run_slice(Study_State.slices[std::size_t(i)], masks[i], i));
    }
    const std::vector<std::uint8_t> display(Study_State.slices[1].pixels8,
                                            Study_State.slices[1].pixels8 + std::size_t(512) * 512);
    EXPECT_EQ(shown(Study_State.monitors[std::size_t(step)][1]), display);
  }
  for (auto* m : masks) delete[] m;
}

// One real head slice in five encodings of the same CT values (unsigned; signed with the
// smallest stored value below, at and above 0; intercepts -1024, 0, -924 and +1000), opened
// as one study: every slice shows the same bytes, and every preset of the Run chain finds
// the same brain in every slice and gives it the same result there. Outside the brain a
// monitor shows the slice's own samples through the bit window, which the loader's sign
// lowering sets, so the unsigned copy (not lowered) shows its 100 higher samples there;
// the single-precision curvelets of MU-DD, run over the whole slice, may round a pixel of
// it differently. The brain crop has every value above water: its signed copies get a
// negative water level.
TEST_F(Run_Chain, EncodingsOfOneSliceGiveTheSameResults) {
  KESTROVA_REQUIRE_DATA();
  struct Source {
    const char* what;
    std::filesystem::path file;
    std::vector<std::string> args;
    int side, water, signed_water;
  } sources[] = {{"head slice", ct_encodings::head_slice(), {}, 512, 1024, 924},
                 {"brain crop", ct_encodings::crop_slice(), ct_encodings::brain_crop, 128, 1024, -6}};
  for (const Source& source : sources) {
    SCOPED_TRACE(source.what);
    test_support::Temp_Dir folder;
    const int code = ct_encodings::write(source.file, folder.path(), source.args);
    if (ct_encodings::python_missing(code)) GTEST_SKIP() << "python3 with pydicom and numpy not available";
    ASSERT_EQ(code, 0);
    const Window study = open_study(folder.path().string());
    ASSERT_TRUE(study);
    const std::size_t count = ct_encodings::names.size();
    ASSERT_EQ(Study_State.slices.size(), count);
    keep_results_in(dir.path().string());
    const std::size_t n = std::size_t(source.side) * std::size_t(source.side);
    const auto is_unsigned = [](std::size_t i) {
      return Study_State.slice_files[i].find("u-1024") != std::string::npos;
    };
    const std::vector<std::uint8_t> display(Study_State.slices[0].pixels8, Study_State.slices[0].pixels8 + n);
    for (std::size_t i = 0; i < count; ++i) {
      const Slice_View& slice = Study_State.slices[i];
      SCOPED_TRACE(Study_State.slice_files[i]);
      EXPECT_EQ(slice.pixel_offset, is_unsigned(i) ? source.water : source.signed_water);
      EXPECT_EQ(std::vector<std::uint8_t>(slice.pixels8, slice.pixels8 + n), display);
    }
    EXPECT_EQ(command(study, 40086), 0);
    ASSERT_EQ(Study_State.monitors.size(), 5u);
    const std::uint8_t* brain = Study_State.slices[0].roi_mask;
    ASSERT_NE(brain, nullptr);
    const auto in_brain = [&](const std::vector<std::uint8_t>& shown_bytes) {
      std::vector<std::uint8_t> out;
      for (std::size_t k = 0; k < n; ++k)
        if (brain[k]) out.push_back(shown_bytes[k]);
      return out;
    };
    EXPECT_GT(std::size_t(std::count(brain, brain + n, std::uint8_t(1))), n / 20);
    for (std::size_t i = 1; i < count; ++i) {
      ASSERT_NE(Study_State.slices[i].roi_mask, nullptr);
      EXPECT_TRUE(std::equal(brain, brain + n, Study_State.slices[i].roi_mask)) << Study_State.slice_files[i];
    }
    for (std::size_t step = 0; step < 5; ++step) {
      SCOPED_TRACE(run_presets::names[step]);
      const std::vector<std::uint8_t> first = in_brain(shown(Study_State.monitors[step][0]));
      EXPECT_GT(std::size_t(std::count_if(first.begin(), first.end(), [](std::uint8_t v) { return v != 0; })),
                first.size() / 2);
      for (std::size_t i = 1; i < count; ++i) {
        const std::vector<std::uint8_t> other = in_brain(shown(Study_State.monitors[step][i]));
        ASSERT_EQ(other.size(), first.size());
        std::size_t differing = 0;
        for (std::size_t k = 0; k < first.size(); ++k) differing += other[k] != first[k];
        EXPECT_LE(differing, is_unsigned(i) == is_unsigned(0) ? 0 : first.size() / 10000) << Study_State.slice_files[i];
      }
    }
    for (Window w : series_monitors()) send_message(client, msg_mdi_destroy, to_wparam(w));
    send_message(client, msg_mdi_destroy, to_wparam(study));
    set_current_folder(start_folder);
  }
}

// One head (air, skull, brain, CSF; a third slice inside the brain, every value above
// water) stored as an Analyze volume in four ways: Int16 CT numbers in both byte orders,
// Int16 CT + 1024 and unsigned CT + 1024; and padded outside a round field of view or with
// its air remade (clipped, spread, or a little below 0 in CT + 1024). Opened as a study,
// each shows the same bytes, black outside the field of view, and reads back the CT values
// stored above its water level in every slice. Every preset of the Run chain finds the
// brain, and gives every slice the result of the CT numbers of the same values.
TEST_F(Run_Chain, AnalyzeEncodingsOfOneHeadGiveTheSameResults) {
  const int side = 128;
  const analyze_files::Head_Volume head = analyze_files::head_volume(side);
  const std::size_t n = head.slice_size();
  const auto brain = ct_phantom::make({.size = side}).brain;
  std::vector<std::vector<std::uint8_t>> displays;
  // By the values stored: preset, slice.
  std::map<std::tuple<int, int, int>, std::vector<std::vector<std::vector<std::uint8_t>>>> results_of;
  std::vector<analyze_files::Encoding> encodings = analyze_files::encodings;
  encodings.insert(encodings.end(), analyze_files::padding_and_air_encodings.begin(),
                   analyze_files::padding_and_air_encodings.end());
  for (const analyze_files::Encoding& e : encodings) {
    SCOPED_TRACE(e.name);
    test_support::Temp_Dir folder;
    session.then(headless::Script{}.open_file(analyze_files::write(folder.path(), head, e)));
    command(frame, 40078);
    const auto studies = children_of_class("MdiOpenChild");
    ASSERT_EQ(studies.size(), 1u);
    ASSERT_EQ(Study_State.slices.size(), 3u);
    keep_results_in(dir.path().string());
    EXPECT_EQ(command(studies.front(), 40086), 0);
    ASSERT_EQ(Study_State.monitors.size(), 5u);
    const bool first = displays.empty();
    const std::vector<int> stored = analyze_files::stored_ct(head, e);
    // Where the plain encodings' pictures are shown: all of a slice but the padding.
    auto in_view = [&](int z, std::size_t k) {
      return e.padding == 0 || !analyze_files::outside_field_of_view(head, std::size_t(z) * n + k);
    };
    for (int z = 0; z < head.slices; ++z) {
      SCOPED_TRACE(z);
      const Slice_View& slice = Study_State.slices[std::size_t(z)];
      ASSERT_NE(slice.pixels8, nullptr);
      ASSERT_NE(slice.pixels16, nullptr);
      const std::vector<std::uint8_t> display(slice.pixels8, slice.pixels8 + n);
      const auto ct = stored.begin() + std::ptrdiff_t(std::size_t(z) * n);
      EXPECT_EQ(slice.pixel_offset, -*std::min_element(ct, ct + std::ptrdiff_t(n)));
      std::size_t wrong = 0;
      for (std::size_t k = 0; k < n; ++k) wrong += int(slice.pixels16[k]) - slice.pixel_offset != ct[std::ptrdiff_t(k)];
      EXPECT_EQ(wrong, 0u);
      if (first) {
        displays.push_back(display);
      } else {
        std::size_t differing = 0;
        for (std::size_t k = 0; k < n; ++k)
          differing += display[k] != (in_view(z, k) ? displays[std::size_t(z)][k] : 0);
        EXPECT_EQ(differing, 0u);
      }
    }
    auto [same_values, first_of_values] = results_of.try_emplace(analyze_files::stored_values(e));
    auto& results = same_values->second;
    for (std::size_t step = 0; step < 5; ++step) {
      SCOPED_TRACE(run_presets::names[step]);
      if (first_of_values) results.emplace_back();
      for (int z = 0; z < head.slices; ++z) {
        const std::vector<std::uint8_t> result = shown(Study_State.monitors[step][std::size_t(z)]);
        ASSERT_EQ(result.size(), n);
        if (first_of_values) {
          results[step].push_back(result);
        } else {
          std::size_t differing = 0;
          for (std::size_t k = 0; k < n; ++k) differing += result[k] != results[step][std::size_t(z)][k];
          EXPECT_EQ(differing, 0u) << z;
        }
        // The phantom's brain is found and shown in the slices of a whole head.
        if (z == 2) continue;
        std::size_t shown_brain = 0, brain_size = 0;
        for (std::size_t k = 0; k < n; ++k) {
          brain_size += brain[k];
          shown_brain += brain[k] && result[k] != 0;
        }
        EXPECT_GT(shown_brain, brain_size / 2) << z;
      }
    }
    for (Window w : series_monitors()) send_message(client, msg_mdi_destroy, to_wparam(w));
    send_message(client, msg_mdi_destroy, to_wparam(studies.front()));
    set_current_folder(start_folder);
  }
}

TEST_F(Run_Chain, ProcessedStudyAsksBeforeRunningAgain) {
  const Window study = small_study(2);
  mark_study_processed(study, true);
  session.then(headless::Script{}.box(box_no, "Information", "Study was processed! Process again?"));
  EXPECT_EQ(command(study, 40086), 0);
  EXPECT_TRUE(series_monitors().empty());
  EXPECT_EQ(Study_State.run_number, 1);
  EXPECT_TRUE(study_processed(study));
  // Yes runs all five presets without looking for saved results.
  ASSERT_TRUE(create_folder(dir.file("segm")));
  session.then(headless::Script{}.box(box_yes, "Information"));
  const std::string before = current_folder();
  command(study, 40086);
  EXPECT_EQ(series_monitors().size(), 5u);
  EXPECT_EQ(current_folder(), before);
  EXPECT_TRUE(study_processed(study));
  EXPECT_EQ(Study_State.run_number, 6);
}

// The probe of the result folders: where the process's current folder ends, and whether
// the chain ran or the saved results opened.
TEST_F(Run_Chain, ProbeOfTheResultFolders) {
  struct Case {
    int folders;  // the first n result folders exist
    bool runs;
  };
  for (const Case c : {Case{0, true}, Case{1, true}, Case{4, true}, Case{5, false}}) {
    SCOPED_TRACE(c.folders);
    test_support::Temp_Dir study_dir;
    write_study(study_dir, {"IM1.dcm", "IM2.dcm"}, 64);
    const Window study = open_study(study_dir.path().string());
    for (int k = 0; k < c.folders; ++k) {
      ASSERT_TRUE(create_folder(study_dir.file(result_folders[std::size_t(k)])));
      for (const char* name : {"IM1", "IM2"})
        shell_test::write_pgm(study_dir.file(std::string(result_folders[std::size_t(k)]) + "/x_" + name + ".pgm"), 64,
                              64, [](int x, int y) { return std::uint8_t(x * 20 + y); });
    }
    const std::string before = current_folder();
    clear_trace();
    EXPECT_EQ(command(study, 40086), c.runs ? 0 : 1);
    const std::string expected_folder =
        c.folders == 0 ? before : study_dir.file(result_folders[std::size_t(c.folders - 1)]);
    EXPECT_TRUE(std::filesystem::equivalent(current_folder(), expected_folder)) << current_folder();
    ASSERT_EQ(series_monitors().size(), 5u);
    const std::string first = get_window_text(series_monitors().front());
    EXPECT_EQ(first.rfind(c.runs ? "segm  2 : " : "segm ", 0), 0u) << first;
    EXPECT_EQ(study_processed(study), c.runs);
    EXPECT_EQ(log(study_dir.path().string()).find("Otworzyłem badanie RECON") != std::string::npos, !c.runs);
    EXPECT_EQ(trace_count("mdi_tile"), 1);
    for (Window w : series_monitors()) send_message(client, msg_mdi_destroy, to_wparam(w));
    send_message(client, msg_mdi_destroy, to_wparam(study));
    set_current_folder(start_folder);
  }
}

// "Study was processed!" belongs to the window whose chain ran. After a study was
// processed and closed, a newly opened study with saved results opens them and one without
// runs, neither asking; a single image run beside a processed study asks nothing and
// leaves that study asking.
TEST_F(Run_Chain, OnlyAStudyProcessedSinceItOpenedAsks) {
  const auto close_all = [&] {
    for (Window w : children_of(client)) send_message(client, msg_mdi_destroy, to_wparam(w));
    set_current_folder(start_folder);
  };
  const Window first = small_study(2);
  EXPECT_EQ(command(first, 40086), 0);
  ASSERT_EQ(series_monitors().size(), 5u);
  close_all();

  // Never processed, with its five result folders saved.
  test_support::Temp_Dir saved;
  write_study(saved, {"IM1.dcm", "IM2.dcm"}, 64);
  for (const char* name : result_folders) {
    ASSERT_TRUE(create_folder(saved.file(name)));
    for (const char* slice : {"IM1", "IM2"})
      shell_test::write_pgm(saved.file(std::string(name) + "/" + name + "_" + slice + ".pgm"), 64, 64,
                            [](int x, int y) { return std::uint8_t(x * 20 + y); });
  }
  const Window with_results = open_study(saved.path().string());
  EXPECT_EQ(command(with_results, 40086), 1);
  EXPECT_NE(log(saved.path().string()).find("Otworzyłem badanie RECON"), std::string::npos);
  EXPECT_EQ(count_of(log(saved.path().string()), "processed in :"), 0);
  EXPECT_EQ(series_monitors().size(), 5u);
  EXPECT_FALSE(study_processed(with_results));
  close_all();

  // Never processed, nothing saved: the chain runs.
  test_support::Temp_Dir fresh;
  write_study(fresh, {"IM1.dcm", "IM2.dcm"}, 64);
  const Window study = open_study(fresh.path().string());
  EXPECT_EQ(command(study, 40086), 0);
  ASSERT_EQ(series_monitors().size(), 5u);
  EXPECT_EQ(count_of(log(fresh.path().string()), "processed in :"), 10);
  EXPECT_TRUE(study_processed(study));

  // A single image opened beside it runs without the question; the study still asks.
  shell_test::write_ct_slice(fresh.file("one.dcm"), 128, [](int x, int y) { return std::uint16_t(1000 + x + y); });
  session.then(headless::Script{}.open_file(fresh.file("one.dcm")));
  command(frame, 40005);
  const Window single = active_child();
  ASSERT_NE(single, study);
  headless::Script reports;
  for (int k = 0; k < 5; ++k) reports.box(box_ok, "RESULTS");
  session.then(reports);
  EXPECT_EQ(command(single, 40086), 0);
  EXPECT_TRUE(study_processed(single));
  session.then(headless::Script{}.box(box_no, "Information", "Study was processed! Process again?"));
  EXPECT_EQ(command(study, 40086), 0);
  EXPECT_EQ(series_monitors().size(), 5u);
  EXPECT_EQ(headless::steps_left(), 0u);
}

// "DD" and the other idle-only presets do nothing while a chain is under way; "PP" runs.
TEST_F(Run_Chain, MenuPresetsRunOneNamedPreset) {
  const Window study = small_study(2);
  Study_State.preset_step = 2;
  for (int command_number : {40121, 40122, 40125}) EXPECT_EQ(command(study, command_number), 0);
  EXPECT_TRUE(series_monitors().empty());
  EXPECT_EQ(Study_State.preset_step, 2);
  EXPECT_EQ(command(study, 40123), 0);
  ASSERT_EQ(series_monitors().size(), 1u);
  EXPECT_EQ(get_window_text(series_monitors()[0]), "MU-PP 2 : " + Study_State.slice_files[0]);
  EXPECT_EQ(Study_State.preset_step, -1);
  EXPECT_FALSE(study_processed(study));
  command(study, 40121);
  command(study, 40125);
  ASSERT_EQ(series_monitors().size(), 3u);
  EXPECT_EQ(get_window_text(series_monitors()[1]), "MU-DD 3 : " + Study_State.slice_files[0]);
  EXPECT_EQ(get_window_text(series_monitors()[2]), "MU-SE 4 : " + Study_State.slice_files[0]);
  // Start Detection alone runs the settings as they are, under the plain name.
  command(study, 40058);
  ASSERT_EQ(series_monitors().size(), 4u);
  EXPECT_EQ(get_window_text(series_monitors()[3]), "MultiscaleMonitor 5 : " + Study_State.slice_files[0]);
}

// The patients list's "Process" opens the chosen study and runs the chain over it.
TEST_F(Run_Chain, PatientsListProcessOpensAndRunsTheStudy) {
  std::filesystem::create_directory(dir.path() / "p1");
  write_study(dir, {"p1/IM1.dcm", "p1/IM2.dcm"}, 64);
  shell_test::write_text(dir.file("plfolder.txt"), dir.path().string() + "/\n");
  Shell_Windows.program_folder = dir.path().string() + "/";
  session.then(headless::Script{}.dialog(142, {headless::act::pick_index(1170, 0), headless::act::click(1)}));
  command(frame, 40118);
  EXPECT_EQ(Study_State.study_folder, (dir.path() / "p1").string());
  const auto studies = children_of_class("MdiOpenChild");
  ASSERT_EQ(studies.size(), 1u);
  EXPECT_EQ(Study_State.run_after_open, 1);
  EXPECT_EQ(Study_State.slices.size(), 2u);
  const std::string first = Study_State.slice_files[0];
  EXPECT_EQ(monitor_titles(),
            (std::vector<std::string>{"segm  2 : " + first, "MU-SE 3 : " + first, "MU-DE 4 : " + first,
                                      "MU-PP 5 : " + first, "MU-DD 6 : " + first}));
  EXPECT_EQ(children_of_class("MdiReconChild").size(), 5u);
  EXPECT_TRUE(study_processed(studies.front()));
  EXPECT_EQ(count_of(log(dir.file("p1")), "processed in :"), 10);
  EXPECT_EQ(headless::steps_left(), 0u);
}

TEST_F(Run_Chain, SliceWithout16BitSamplesStopsTheChain) {
  const Window study = small_study(3);
  Slice_View& slice = Study_State.slices[1];
  std::free(slice.pixels16);
  slice.pixels16 = nullptr;  // its display stays
  session.then(headless::Script{}.box(box_ok, "(null)", "Not avaliable for 8bit images"));
  command(study, 40086);
  EXPECT_TRUE(series_monitors().empty());
  EXPECT_TRUE(Study_State.pending8.empty());
  EXPECT_EQ(Study_State.preset_step, -1);
  EXPECT_FALSE(study_processed(study));
  EXPECT_EQ(current_cursor(), Cursor::arrow);
  const std::string text = log();
  EXPECT_EQ(count_of(text, "Koniec testu"), 1);
  EXPECT_NE(text.find("IM1.dcm  processed in :"), std::string::npos);
}

// Slices of different sizes (a localiser among the slices) are each run and shown at
// their own size.
TEST_F(Run_Chain, EachSliceRunsAtItsOwnSize) {
  write_study(dir, {"IM1.dcm", "IM3.dcm"}, 64);
  write_study(dir, {"IM2.dcm"}, 30);
  const Window study = open_study(dir.path().string());
  Study_State.slices[1].process = 0;
  Processing_Options.levels = 3;  // the small slices hold three levels
  command(study, 40058);
  ASSERT_EQ(Study_State.monitors.size(), 1u);
  const auto& monitor = Study_State.monitors[0];
  EXPECT_EQ(monitor[1].width, 30);
  EXPECT_EQ(monitor[2].width, 64);
  const Slice_View& small = Study_State.slices[1];
  std::vector<std::uint8_t> display;
  for (int y = 0; y < 30; ++y) display.insert(display.end(), small.pixels8 + y * 32, small.pixels8 + y * 32 + 30);
  EXPECT_EQ(shown(monitor[1]), display);
  // Region growing over the stack needs equal slices; these grow one by one.
  Processing_Options.brain_method = 3;
  command(study, 40058);
  EXPECT_EQ(Study_State.monitors.size(), 2u);
  EXPECT_EQ(Pipeline_Buffers.volume_pixels, nullptr);
}

TEST_F(Run_Chain, SingleImageRunReportsAndShowsOneMonitor) {
  shell_test::write_ct_slice(dir.file("one.dcm"), 128, [](int x, int y) { return std::uint16_t(1000 + x + y); });
  session.then(headless::Script{}.open_file(dir.file("one.dcm")));
  command(frame, 40005);
  const Window study = active_child();
  Processing_Options.levels = 3;
  session.then(headless::Script{}.box(box_ok, "RESULTS", "PROCESSING OPTIONS"));
  command(study, 40058);
  const auto monitors = children_of_class("MdiReconChild");
  ASSERT_EQ(monitors.size(), 1u);
  EXPECT_EQ(get_window_text(monitors[0]), "MultiscaleMonitor 2 : one.dcm");
  EXPECT_EQ(Pipeline_Buffers.output_image, nullptr);
  EXPECT_EQ(Pipeline_Buffers.output_image16, nullptr);
  const std::string text = log();
  EXPECT_NE(text.find("Nazwy przetwarzanych plików :\n"), std::string::npos);
  EXPECT_NE(text.find("0 slices, Total processing time : "), std::string::npos);

  // Under Run, each preset reports in its own box.
  headless::Script boxes;
  for (int k = 0; k < 5; ++k) boxes.box(box_ok, "RESULTS");
  session.then(boxes);
  command(study, 40086);
  EXPECT_EQ(children_of_class("MdiReconChild").size(), 6u);
  EXPECT_TRUE(study_processed(study));

  // An 8-bit image is refused and makes no window.
  shell_test::write_pgm(dir.file("a.pgm"), 5, 3, [](int x, int y) { return std::uint8_t(x + y); });
  session.then(headless::Script{}.open_file(dir.file("a.pgm")).box(box_ok, "(null)", "Not avaliable for 8bit images"));
  command(frame, 40005);
  command(active_child(), 40058);
  EXPECT_EQ(children_of_class("MdiReconChild").size(), 6u);
}

// The real head study through the whole chain: every slice of the cerebrum gets a brain
// mask, and Save_Study writes every slice of every run.
TEST_F(Run_Chain, HeadStudyThroughTheWholeChain) {
  KESTROVA_REQUIRE_DATA();
  const Window study = open_study((test_support::data_dir() / "ct-head").string());
  ASSERT_EQ(Study_State.slices.size(), 28u);
  keep_results_in(dir.path().string());
#if defined(__SANITIZE_ADDRESS__)
  const std::size_t every = 6;  // the checked build runs every sixth slice, the others as they are shown
#else
  const std::size_t every = 1;
#endif
  int processed = 0;
  for (std::size_t i = 0; i < 28; ++i) {
    Study_State.slices[i].process = i % every == 4 % every ? 1 : 0;
    processed += Study_State.slices[i].process;
  }
  command(study, 40086);
  ASSERT_EQ(series_monitors().size(), 5u);
  for (std::size_t i = 10; i <= 22; ++i) {
    if (Study_State.slices[i].process) {
      EXPECT_NE(Study_State.slices[i].roi_mask, nullptr) << i;
    }
  }
  EXPECT_EQ(count_of(log(), " processed in :"), 5 * processed);
  session.then(headless::Script{}.box(box_ok, "Saved in:", dir.path().string()));
  command(series_monitors().back(), 40106);
  for (const char* name : result_folders)
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file(name)), {}), 28) << name;
}

const ct_phantom::Phantom* written_phantom = nullptr;

std::uint16_t phantom_value(int x, int y) { return written_phantom->pixels[written_phantom->at(x, y)]; }

// The same image twice in a series, around another, gives the same result and mask under
// the adaptive stroke method: nothing of one slice's run reaches the next.
TEST_F(Run_Chain, RepeatedSliceGivesTheSameResult) {
  const auto plain = ct_phantom::make({.size = 128, .lesion_radius = 0});
  const auto lesion = ct_phantom::make({.size = 128, .lesion_hu = 2.0, .lesion_radius = 40});
  written_phantom = &plain;
  for (const char* name : {"IM1.dcm", "IM3.dcm"}) shell_test::write_ct_slice(dir.file(name), 128, phantom_value);
  written_phantom = &lesion;
  shell_test::write_ct_slice(dir.file("IM2.dcm"), 128, phantom_value);
  const Window study = open_study(dir.path().string());
  Processing_Options.stroke_method = 2;
  Processing_Options.levels = 4;
  command(study, 40058);
  ASSERT_EQ(Study_State.monitors.size(), 1u);
  const auto& monitor = Study_State.monitors[0];
  const std::vector<std::uint8_t> first = shown(monitor[0]);
  EXPECT_EQ(first, shown(monitor[2]));
  EXPECT_TRUE(std::equal(Study_State.slices[0].roi_mask, Study_State.slices[0].roi_mask + 128 * 128,
                         Study_State.slices[2].roi_mask));
  EXPECT_GT(std::set<std::uint8_t>(first.begin(), first.end()).size(), 20u);
}

}  // namespace

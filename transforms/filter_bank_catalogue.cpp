/*
 * Builds the catalogue of filter banks once, from literal coefficient tables. Each definition
 * pairs a name, a family with a 1-based index inside it, a bank kind and one or two tables. The
 * constructor turns the definitions into Filter_Bank objects in definition order, so a bank's
 * position is its codec number minus one. It also records that position in the lookup array of the
 * bank's family. Both lookups, by codec number and by family and index, return pointers into that
 * one vector, or null when the request is out of range.
 */
#include "transforms/filter_bank_catalogue.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {

// sqrt(2) rounded to single precision; computed tables are formed in double
// from it and a decimal literal, then rounded once.
const float catalogue_sqrt2 = static_cast<float>(std::sqrt(2.0));

// Both helpers widen the single-precision sqrt(2) to double, apply the literal there and round to
// float only once. over_sqrt2(1.0) is therefore the reciprocal of the rounded sqrt(2), taken in
// double.
float times_sqrt2(double literal) { return static_cast<float>(static_cast<double>(catalogue_sqrt2) * literal); }
float over_sqrt2(double literal) { return static_cast<float>(literal / static_cast<double>(catalogue_sqrt2)); }

// Holds the taps in storage order together with the tap index of the first one. An empty taps
// vector means there is no table.
struct Table {
  std::vector<float> taps;
  int first = 0;
};

// Taps listed one by one from tap 0.
Table in_order(std::initializer_list<float> values) { return {std::vector<float>(values), 0}; }

// Works like the one-argument form but puts the first tap at index first. Six taps with first −2
// cover indices −2 .. 3.
Table in_order(std::initializer_list<float> values, int first) { return {std::vector<float>(values), first}; }

// A symmetric table given from its centre outwards: for an odd size 2m + 1 the
// taps 0..m (tap -k = tap k), for an even size 2m the taps 1..m (tap 1 - k = tap k).
Table centred(int size, std::initializer_list<float> half) {
  // Worked cases: size 3 with half {a, b} gives first −1 and taps b, a, b. Size 4 with {a, b}
  // gives first −1 and taps b, a, a, b. Size 2 with {a} gives first 0 and taps a, a.
  const std::vector<float> v(half);
  const int m = size / 2;
  Table t;
  t.taps.resize(static_cast<std::size_t>(size));
  if (size % 2 == 1) {
    // An odd size 2m + 1 needs m + 1 half values, so size 9 needs 5. A wrong count aborts the
    // program rather than reading outside the list.
    if (static_cast<int>(v.size()) != m + 1) std::abort();
    t.first = -m;
    for (int i = 0; i < size; ++i) t.taps[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(std::abs(i - m))];
  } else {
    // An even size 2m needs m half values, so size 10 needs 5. Any other count aborts.
    if (static_cast<int>(v.size()) != m) std::abort();
    t.first = -(m - 1);
    for (int i = 0; i < size; ++i) {
      const int k = i + t.first;
      // For tap k, k >= 1 reads half[k − 1] and k <= 0 reads half[−k], so taps 0 and 1 share
      // half[0].
      t.taps[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(k >= 1 ? k - 1 : -k)];
    }
  }
  return t;
}

// Computed tables: the literals stay in double until the one rounding.
Table computed_times_sqrt2(int size, int first, std::initializer_list<double> literals, bool symmetric_half) {
  Table t;
  std::vector<double> v(literals);
  // In the listed form the number of literals sets the tap count and size is not used. Each
  // literal is multiplied by sqrt(2) in double.
  if (!symmetric_half) {
    t.first = first;
    for (double x : v) t.taps.push_back(times_sqrt2(x));
    return t;
  }
  // Even symmetric table given as taps 1..m.
  const int m = size / 2;
  // Aborts unless there are size / 2 literals, the size is even and first is −(size / 2 − 1). For
  // example, size 22 needs 11 literals and first −10.
  if (static_cast<int>(v.size()) != m || size % 2 != 0 || first != -(m - 1)) std::abort();
  t.first = first;
  for (int i = 0; i < size; ++i) {
    const int k = i + t.first;
    t.taps.push_back(times_sqrt2(v[static_cast<std::size_t>(k >= 1 ? k - 1 : -k)]));
  }
  return t;
}

// Produces one tap per literal starting at index 0, each literal divided by sqrt(2) in double.
Table computed_over_sqrt2(std::initializer_list<double> literals) {
  Table t;
  for (double x : literals) t.taps.push_back(over_sqrt2(x));
  return t;
}

// family picks the lookup array that records the bank, index is its 1-based slot there, and kind
// is passed unchanged to Filter_Bank.
struct Bank_Definition {
  const char* name;
  int family;
  int index;
  int kind;
  Table a;
  Table b;  // empty: no table B
};

// Builds all definitions by value on each call; the catalogue constructor calls it once. Several
// of the named tables below are shared by more than one entry.
std::vector<Bank_Definition> bank_definitions() {
  // Odd sizes: 9 taps from index −4, and 7 taps from −3. The same pair serves three entries.
  const Table antonini_a = centred(9, {0.8526987f, 0.37740284f, -0.1106244f, -0.023849465f, 0.037828457f});
  const Table antonini_b = centred(7, {0.7884856f, 0.41809228f, -0.040689416f, -0.06453888f});
  // Even size 10 from five half values gives taps −4 .. 5, symmetric about the midpoint of taps 0
  // and 1. The pair is reused by a later entry.
  const Table brislawn2_a = centred(10, {0.8995061f, 0.05410042f, -0.24110982f, -0.032303352f, 0.02691342f});
  const Table brislawn2_b = centred(10, {0.54113275f, 0.14557074f, -0.02325784f, 0.023817599f, 0.019843545f});
  // Gives 3 taps from −1. It is table B of two entries and table A of a third.
  const Table villa4_b = centred(3, {0.70710677f, 0.35355338f});
  // Gives 9 taps from −4. It is table A of one entry and table B of another.
  const Table villa6_a = centred(9, {0.9943689f, 0.41984466f, -0.17677669f, -0.06629126f, 0.03314563f});
  // Gives 3 taps from −1. It is table B of one entry and the only table of an experimental entry.
  const Table spline2_b = centred(3, {0.707107f, 0.353553f});
  // Gives 4 taps from −1. It is also the only table of an experimental entry.
  const Table spline3_a = centred(4, {0.53033f, 0.176777f});
  // Gives 5 taps from −2. It is also the only table of an experimental entry.
  const Table spline4_a = centred(5, {0.53033f, 0.353553f, 0.088388f});
  // Thirteen half values give 25 taps from −12. The same table A serves the last entry.
  const Table bi25_15_a = centred(25, {0.8204179f, 0.44011474f, -0.08579303f, -0.10713295f, 0.04798992f, 0.02590495f,
                                       -0.02573154f, -0.0066076f, 0.00812568f, 0.00139009f, -0.00135193f, -0.00011583f,
                                       0.00010535f});

  // Haar: 1 / sqrt(2) both taps.
  const Table haar = {{over_sqrt2(1.0), over_sqrt2(1.0)}, 0};

  // Least-asymmetric Daubechies (symmlet) literals normalised to sum 2, from
  // the standard published filters (PyWavelets symN, times sqrt(2)).
  const Table symm4 = computed_over_sqrt2({-0.10714890141788212, -0.041910965125053899, 0.70373906865522584,
                                           1.1366582434087495, 0.42123453420353657, -0.14031762417884566,
                                           -0.017824701441680389, 0.045570345895949861});
  // As with symm4, each table has one literal per tap from index 0. The counts run 10, 12, 14, 16,
  // 18 and 20 from symm5 to symm10.
  const Table symm5 = computed_over_sqrt2({0.038654795954880014, 0.041746864421580016, -0.055344186116720005,
                                           0.28199069685458006, 1.0230529668921002, 0.89658164838184018,
                                           0.023478923136140008, -0.24795136261350006, -0.029842499868760006,
                                           0.02763215295786001});
  const Table symm6 = computed_over_sqrt2({0.021784700326560002, 0.0049366123718400006, -0.16686321541168003,
                                           -0.068323121586480004, 0.69445797295670009, 1.11389278392792,
                                           0.47790437133210006, -0.10272496986180003, -0.029783751298440003,
                                           0.063250562659880008, 0.0024999220927800002, -0.011031867509380002});
  const Table symm7 = computed_over_sqrt2({0.0037926585342000379, -0.0014812259146000147, -0.017870431651140179,
                                           0.043155452582080429, 0.096014767935680964, -0.070078291222120698,
                                           0.024665659488640246, 0.75816260196538754, 1.085782709811991,
                                           0.40818393972574413, -0.19805670680736201, -0.15246387189628152,
                                           0.0056713426857600575, 0.014521394762020145});
  const Table symm8 = computed_over_sqrt2({0.0026727933927999737, -0.00042839430023999575, -0.02114568652835979,
                                           0.0053863887537599475, 0.069490465911179314, -0.038493521263339624,
                                           -0.073462508760759271, 0.51539867037307496, 1.0991066305380091,
                                           0.68074534718877333, -0.086653615405639151, -0.202648655285638,
                                           0.010758611750479895, 0.044823623043619559, -0.00076669089621999242,
                                           -0.0047834585114999535});
  const Table symm9 = computed_over_sqrt2({0.0015124873093621974, -0.00066914150913121629, -0.014515578552944605,
                                           0.012528896241858061, 0.087791251554280872, -0.025786445929424043,
                                           -0.27089378350446136, 0.049882830958124243, 0.87304840734948463,
                                           1.0152597908335119, 0.33765892360225236, -0.077172161097459196,
                                           0.00082514092871056616, 0.042744433602457298, -0.016303351225587924,
                                           -0.018769396836424534, 0.00087650253890307042, 0.0019811937364875788});
  const Table symm10 = computed_over_sqrt2({0.001089170447244386, 0.0001352450199422782, -0.012220642634089932,
                                            -0.0020723639205468985, 0.064950924602964269, 0.016418869416341353,
                                            -0.22555897231996722, -0.10024021501293494, 0.66707133842915134,
                                            1.0882515307374723, 0.54281301110280977, -0.050256540340605671,
                                            -0.045240772304216172, 0.070703567562290306, 0.0081528167837793958,
                                            -0.028786231943858692, -0.0011375353106737362, 0.0064957283786818421,
                                            8.0661202997920535e-05, -0.00064958989678176972});

  // Symmetric even form: 11 literals become 22 taps from −10, each multiplied by sqrt(2).
  const Table coif22_14_a = computed_times_sqrt2(
      22, -10,
      {0.51620125, 0.05573021, -0.10097515, 0.01279669, 0.02604553, -0.00659508, -0.00465364, 0.00085361, 0.00068975,
       -0.00005047, -0.0000427},
      true);
  // Seven literals become 14 taps from −6.
  const Table coif22_14_b = computed_times_sqrt2(
      14, -6, {0.45822144, 0.11455536, -0.06873322, -0.01963806, 0.01527405, 0.00208282, -0.00176239}, true);
  // Listed form with first 0, giving taps 0 .. 6.
  const Table atrail =
      computed_times_sqrt2(7, 0, {0.01995, -0.04271, -0.05224, 0.29271, 0.56458, 0.29271, -0.05224}, false);
  // Gives five taps −2 .. 2 here and three taps −1 .. 1 on the next line, each multiplied by
  // sqrt(2) in double.
  const Table integer_f_a = computed_times_sqrt2(5, -2, {-0.125, 0.25, 0.75, 0.25, -0.125}, false);
  const Table integer_f_b = computed_times_sqrt2(3, -1, {0.25, 0.5, 0.25}, false);

  // Daubechies extremal-phase scaling filters, large taps first (standard
  // published values, PyWavelets dbN reconstruction low-pass).
  const Table daub4 = in_order({0.48296291314453416f, 0.83651630373780794f, 0.22414386804201339f, -0.12940952255126037f});
  // Each daub table below likewise has its listed count of taps starting at index 0: 6, 8 and so
  // on up to 20.
  const Table daub6 = in_order({0.33267055295008263f, 0.80689150931109255f, 0.45987750211849154f, -0.13501102001025458f,
                                -0.085441273882026658f, 0.035226291885709533f});
  const Table daub8 = in_order({0.23037781330889651f, 0.71484657055291567f, 0.63088076792985892f, -0.027983769416859854f,
                                -0.18703481171909309f, 0.030841381835560764f, 0.032883011666885197f,
                                -0.010597401785069032f});
  const Table daub10 = in_order({0.16010239797419293f, 0.60382926979718965f, 0.72430852843777294f, 0.13842814590132074f,
                                 -0.24229488706638203f, -0.032244869584638375f, 0.077571493840045719f,
                                 -0.0062414902127982744f, -0.012580751999081999f, 0.0033357252854737712f});
  const Table daub12 = in_order({0.11154074335010947f, 0.49462389039845306f, 0.75113390802109536f, 0.31525035170919763f,
                                 -0.22626469396543983f, -0.12976686756726194f, 0.097501605587323043f,
                                 0.027522865530305727f, -0.03158203931748603f, 0.00055384220116149613f,
                                 0.0047772575109455108f, -0.0010773010853084796f});
  const Table daub14 = in_order({0.077852054085009184f, 0.39653931948191729f, 0.72913209084623509f,
                                 0.46978228740519312f, -0.14390600392856498f, -0.22403618499387498f,
                                 0.071309219266830259f, 0.080612609151083078f, -0.038029936935014413f,
                                 -0.016574541630666881f, 0.01255099855609984f, 0.00042957797292136651f,
                                 -0.0018016407040474908f, 0.00035371379997452024f});
  const Table daub16 = in_order({0.054415842243104008f, 0.31287159091429995f, 0.67563073629728976f,
                                 0.58535468365420673f, -0.015829105256349306f, -0.28401554296154691f,
                                 0.00047248457391328279f, 0.12874742662047847f, -0.017369301001807547f,
                                 -0.044088253930794755f, 0.013981027917398282f, 0.0087460940474057766f,
                                 -0.0048703529934515741f, -0.00039174037337694705f, 0.00067544940645056933f,
                                 -0.00011747678412476953f});
  const Table daub18 = in_order({0.038077947363878345f, 0.24383467461259034f, 0.60482312369011115f,
                                 0.65728807805130052f, 0.13319738582500756f, -0.29327378327917492f,
                                 -0.096840783222976456f, 0.14854074933810638f, 0.03072568147933338f,
                                 -0.067632829061329974f, 0.00025094711483145197f, 0.022361662123679096f,
                                 -0.0047232047577513972f, -0.0042815036824634303f, 0.0018476468830562265f,
                                 0.00023038576352319597f, -0.00025196318894271012f, 3.9347320316271603e-05f});
  const Table daub20 = in_order({0.026670057900555554f, 0.1881768000776915f, 0.52720118893172563f,
                                 0.68845903945360354f, 0.28117234366057747f, -0.24984642432731538f,
                                 -0.19594627437737705f, 0.12736934033579325f, 0.093057364603572348f,
                                 -0.071394147166397082f, -0.029457536821875813f, 0.033212674059341002f,
                                 0.0036065535669561697f, -0.010733175483330575f, 0.0013953517470529011f,
                                 0.0019924052951850561f, -0.00068585669495971162f, -0.00011646685512928545f,
                                 9.3588670320069592e-05f, -1.3264202894521244e-05f});

  // Its empty taps make the constructor pass a null table B.
  const Table none;
  // Short aliases for the three family codes used in the entries below.
  const int O = family_orthogonal, B = family_biorthogonal, E = family_experimental;
  // Entry order fixes the codec numbers: the first entry is codec 1, the next codec 2, and so on,
  // independent of family indices. Only the first entry has kind 2, so its table B becomes the
  // analysis high-pass. Entries with no table B take the null-B path even when their kind is 1.
  return {
      {"Silva    ", B, 28, 2, centred(6, {0.7833112f, -0.052757125f, -0.023447262f}),
       in_order({-0.050152153f, -0.11284402f, 0.6444149f, -0.6444149f, 0.11284402f, 0.050152153f}, -2)},
      {"Villa1810", B, 2, 1, centred(10, {0.75890774f, 0.07679049f, -0.15752645f, 8.2444785e-5f, 0.028852565f}),
       centred(18, {0.6233596f, 0.16336854f, -0.08566119f, -0.013765135f, 0.030833734f, -0.0025280374f, -0.009452463f,
                    -2.7271963e-6f, 0.0009544159f})},
      {"Daub4    ", O, 2, 0, daub4, none},
      {"Daub6    ", O, 3, 0, daub6, none},
      {"Daub8    ", O, 4, 0, daub8, none},
      {"Daub10   ", O, 5, 0, daub10, none},
      {"Daub12   ", O, 6, 0, daub12, none},
      {"Daub14   ", O, 7, 0, daub14, none},
      {"Daub16   ", O, 8, 0, daub16, none},
      {"Daub18   ", O, 9, 0, daub18, none},
      {"Daub20   ", O, 10, 0, daub20, none},
      {"Antonini ", B, 1, 1, antonini_a, antonini_b},
      {"Adelson  ", O, 23, 1, centred(9, {0.7984298f, 0.41394752f, -0.07388188f, -0.060394127f, 0.028220367f}), none},
      {"Brislawn ", B, 9, 1, antonini_a, antonini_b},
      {"Brislawn2", B, 10, 1, brislawn2_a, brislawn2_b},
      {"Villa1   ", B, 3, 1, antonini_a, antonini_b},
      {"Villa2   ", B, 4, 1,
       centred(13, {0.7672452f, 0.38326925f, -0.068878114f, -0.033475082f, 0.047281753f, 0.0037592102f, -0.008472828f}),
       centred(11, {0.8328476f, 0.4481086f, -0.06916271f, -0.108737364f, 0.0062923157f, 0.014182156f})},
      {"Villa3   ", B, 5, 1, centred(6, {0.7884856f, 0.04769893f, -0.12907776f}),
       centred(10, {0.6150508f, 0.13338922f, -0.06723694f, 0.0069894954f, 0.018914228f})},
      {"Villa4   ", B, 6, 1, centred(5, {1.0606601f, 0.35355338f, -0.17677669f}), villa4_b},
      {"Villa5   ", B, 7, 1, centred(2, {0.70710677f}), centred(6, {0.70710677f, 0.088388346f, -0.088388346f})},
      {"Villa6   ", B, 8, 1, villa6_a, villa4_b},
      {"Odegard  ", B, 11, 1, centred(9, {0.7875138f, 0.38697186f, -0.09306926f, -0.033418473f, 0.05286577f}),
       centred(7, {0.8167806f, 0.44030172f, -0.054836925f, -0.08674832f})},
      {"Coif1    ", O, 11, 0, in_order({0.03858078f, -0.12696913f, -0.07716156f, 0.6074916f, 0.74568754f, 0.22658427f}),
       none},
      {"Coif2    ", O, 12, 0,
       in_order({0.0011945727f, -0.01284558f, 0.024804331f, 0.05002352f, -0.15535723f, -0.07163828f, 0.570465f,
                 0.7503363f, 0.28061166f, -0.0074103833f, -0.0146115525f, -0.001358799f}),
       none},
      {"Coif3    ", O, 13, 0,
       in_order({-0.003793513f, 0.0077825966f, 0.023452695f, -0.06577191f, -0.06112339f, 0.4051769f, 0.7937772f,
                 0.4284835f, -0.07179982f, -0.08230193f, 0.03455503f, 0.015880546f, -0.009007976f, -0.0025745176f,
                 0.0011175188f, 0.00046621697f, -7.0983304e-5f, -3.4599772e-5f}),
       none},
      {"Coif4    ", O, 14, 0,
       in_order({0.00089231366f, -0.001629492f, -0.0073461663f, 0.016068945f, 0.0266823f, -0.0812667f, -0.056077313f,
                 0.41530842f, 0.78223896f, 0.43438604f, -0.06662747f, -0.09622044f, 0.039334428f, 0.025082262f,
                 -0.015211731f, -0.0056582866f, 0.0037514362f, 0.0012665619f, -0.0005890208f, -0.00025997456f,
                 6.233904e-5f, 3.1229876e-5f, -3.25968e-6f, -1.784985e-6f}),
       none},
      {"Coif5    ", O, 15, 0,
       in_order({-0.00021208086f, 0.00035858966f, 0.0021782364f, -0.004159359f, -0.010131118f, 0.023408156f,
                 0.028168028f, -0.09192001f, -0.052043162f, 0.42156622f, 0.7742896f, 0.43799162f, -0.062035963f,
                 -0.105574206f, 0.04128921f, 0.032683574f, -0.019761778f, -0.009164231f, 0.0067641856f, 0.0024333731f,
                 -0.0016628638f, -0.0006381313f, 0.00030225952f, 0.00014054115f, -4.1340485e-5f, -2.1315014e-5f,
                 3.734597e-6f, 2.063806e-6f, -1.67408e-7f, -9.5158e-8f}),
       none},
      {"Symm4    ", O, 16, 0, symm4, none},
      {"Symm5    ", O, 17, 0, symm5, none},
      {"Symm6    ", O, 18, 0, symm6, none},
      {"Symm7    ", O, 19, 0, symm7, none},
      {"Symm8    ", O, 20, 0, symm8, none},
      {"Symm9    ", O, 21, 0, symm9, none},
      {"Symm10   ", O, 22, 0, symm10, none},
      {"Beylkin  ", O, 24, 0,
       in_order({0.099305764f, 0.42421535f, 0.6998252f, 0.44971824f, -0.1109276f, -0.26449722f, 0.026900308f,
                 0.15553874f, -0.017520746f, -0.08854363f, 0.019679867f, 0.042916387f, -0.01746041f, -0.014365808f,
                 0.010040412f, 0.0014842348f, -0.0027360315f, 0.0006404853f}),
       none},
      {"Vaid     ", O, 25, 0,
       in_order({-6.290612e-5f, 0.0003436319f, -0.00045395663f, -0.0009448971f, 0.0028438345f, 0.0007081375f,
                 -0.008839103f, 0.003153847f, 0.019687215f, -0.014853448f, -0.0354704f, 0.03874262f, 0.055892523f,
                 -0.07770975f, -0.08392888f, 0.13197166f, 0.13508423f, -0.19445047f, -0.2634948f, 0.20161216f,
                 0.63560104f, 0.5727978f, 0.25018412f, 0.045799334f}),
       none},
      {"Epic     ", O, 26, 1,
       centred(15, {1.0027702f, 0.41612473f, -0.17118238f, -0.07175118f, 0.0283403f, 0.012397952f, -0.0035430288f,
                    -0.0017714814f}),
       none},
      {"Spline2  ", B, 12, 1, antonini_a, spline2_b},
      {"Spline3  ", B, 13, 1, spline3_a, centred(4, {1.06066f, -0.353553f})},
      {"Spline4  ", B, 14, 1, spline4_a,
       centred(11, {1.546796f, 0.386699f, -0.53033f, -0.005524f, 0.110485f, -0.027621f})},
      {"TSpline2 ", E, 1, 1, spline2_b, none},
      {"TSpline3 ", E, 2, 1, spline3_a, none},
      {"TSpline7 ", E, 3, 1, spline4_a, none},
      {"Haar     ", O, 1, 0, haar, none},
      {"bi17_11  ", B, 15, 1,
       centred(17, {0.825923f, 0.42079628f, -0.0940592f, -0.07726317f, 0.0497329f, 0.01193457f, -0.01699064f,
                    -0.00191429f, 0.00190883f}),
       centred(11, {0.75890774f, 0.41784912f, -0.04036798f, -0.078722f, 0.0144675f, 0.01442628f})},
      {"bi25_15  ", B, 16, 1, bi25_15_a,
       centred(15, {0.73813003f, 0.41656184f, -0.03530644f, -0.08380562f, 0.02348697f, 0.02415515f, -0.00369214f,
                    -0.00335799f})},
      {"bi6_10   ", B, 17, 1, centred(6, {0.78848565f, 0.04769893f, -0.12907778f}),
       centred(10, {0.6150508f, 0.13338923f, -0.06723693f, 0.0069895f, 0.01891423f})},
      {"bi13_11  ", B, 18, 1,
       centred(13, {0.7672452f, 0.38326925f, -0.06887811f, -0.03347509f, 0.04728176f, 0.00375921f, -0.00847282f}),
       centred(11, {0.83284754f, 0.4481086f, -0.06916271f, -0.10873737f, 0.00629232f, 0.01418216f})},
      {"Taswell_1", B, 29, 1, brislawn2_a, brislawn2_b},
      {"Atrail   ", O, 27, 0, atrail, none},
      {"CoiffBi  ", B, 19, 1,
       centred(17, {0.8402697f, 0.409063f, -0.10737576f, -0.06217418f, 0.05336419f, 0.0073357876f, -0.013576715f,
                    -0.0006712263f, 0.0010068394f}),
       centred(11, {0.7568252f, 0.4226068f, -0.03314563f, -0.08148301f, 0.008286407f, 0.012429612f})},
      {"F28_28   ", B, 22, 1,
       centred(28, {0.6733949f, 0.14256263f, -0.14725943f, -0.01924226f, 0.06671212f, -0.0049812607f, -0.028036065f,
                    0.0056861374f, 0.008996275f, -0.0014019825f, -0.0015982575f, 0.0007029281f, 0.001168287f,
                    0.00066399947f}),
       centred(28, {0.6735142f, 0.1681691f, -0.12651345f, -0.034809988f, 0.04439917f, 0.0033669157f, -0.009096833f,
                    0.0030966408f, -0.003114969f, -0.0017439679f, 0.002925374f, -0.00079997093f, -0.0023107259f,
                    -0.00011378804f})},
      {"Daub23_25", B, 21, 1,
       centred(23, {0.7735503f, 0.4177238f, -0.103237286f, -0.1555418f, 0.024207823f, 0.05256209f, -0.004824653f,
                    -0.013149897f, 0.00065605855f, 0.002097146f, -4.395438e-5f, -0.00015820574f}),
       centred(25, {0.7781355f, 0.45105395f, -0.0074800854f, -0.05002664f, 0.049135137f, 0.013449458f, -0.025611468f,
                    -0.0031012099f, 0.008081315f, 0.0004763019f, -0.0015027102f, -3.5209756e-5f, 0.00012673107f})},
      {"Coif22_14", B, 20, 1, coif22_14_a, coif22_14_b},
      {"IntegerF ", B, 23, 1, integer_f_a, integer_f_b},
      {"CDF3_9   ", B, 24, 1, villa4_b, villa6_a},
      {"CDF4_16  ", B, 25, 1, centred(4, {0.53033006f, 0.17677669f}),
       centred(16, {0.9516421f, -0.026499242f, -0.3011591f, 0.031332977f, 0.07466398f, -0.016831765f, -0.009063259f,
                    0.003021086f})},
      {"CDF11_9a ", B, 26, 1,
       centred(11, {0.8995061f, 0.47680327f, -0.0935047f, -0.13670659f, -0.002694967f, 0.01345671f}),
       centred(9, {0.7366602f, 0.34560528f, -0.05446379f, 0.007948109f, 0.03968709f})},
      {"CDF11_9b ", B, 27, 1,
       centred(11, {0.54113275f, 0.34335175f, 0.06115645f, 0.00027989343f, 0.021830572f, 0.009921772f}),
       centred(9, {1.3270253f, 0.47198692f, -0.3637861f, -0.11843354f, 0.05382684f})},
      // Taps -3 and 3 of B carry + where bi25_15 has -: kept as the bank was published here.
      {"TAntonini", E, 4, 1, bi25_15_a,
       centred(15, {0.73813003f, 0.41656184f, -0.03530644f, 0.08380562f, 0.02348697f, 0.02415515f, -0.00369214f,
                    -0.00335799f})},
  };
}

}  // namespace

// Each definition becomes a bank built in place. has_b is decided from the taps, not from the
// first index.
Filter_Bank_Catalogue_Record::Filter_Bank_Catalogue_Record() {
  const std::vector<Bank_Definition> definitions = bank_definitions();
  banks.reserve(definitions.size());
  for (std::size_t i = 0; i < definitions.size(); ++i) {
    const Bank_Definition& d = definitions[i];
    const bool has_b = !d.b.taps.empty();
    banks.emplace_back(d.kind, d.a.taps.data(), static_cast<std::int32_t>(d.a.taps.size()), d.a.first,
                       has_b ? d.b.taps.data() : nullptr, static_cast<std::int32_t>(d.b.taps.size()), d.b.first);
    // Names beyond the capacity of codec_names are not recorded there, though their banks are
    // still built.
    if (i < codec_names.size()) codec_names[i] = d.name;
    // The position is narrowed to a byte and stored by the family arrays. Family and codec lookups
    // therefore reach the same object.
    const auto position = static_cast<std::uint8_t>(i);
    // index is 1-based, so index 1 fills slot 0. Any family value other than orthogonal or
    // biorthogonal goes to the experimental arrays.
    switch (d.family) {
      case family_orthogonal:
        orthogonal_names[static_cast<std::size_t>(d.index - 1)] = d.name;
        orthogonal_banks_[static_cast<std::size_t>(d.index - 1)] = position;
        break;
      case family_biorthogonal:
        biorthogonal_names[static_cast<std::size_t>(d.index - 1)] = d.name;
        biorthogonal_banks_[static_cast<std::size_t>(d.index - 1)] = position;
        break;
      default:
        experimental_names[static_cast<std::size_t>(d.index - 1)] = d.name;
        experimental_banks_[static_cast<std::size_t>(d.index - 1)] = position;
        break;
    }
  }
  // Only the names of these 24 entries are recorded; no banks are built for them here.
  lifting_names = {"S+P      ", "S-Trans  ", "TT-Trans ", "5/3-Trans", "5/11a Trs", "5/11c Trs",
                   "9/7f Tran", "13/7c Trs", "13/7t Trs", "TS-Trans ", "6/14 Trs",  "9/7m Tran",
                   "TRIAL1 Tr", "TRIAL2 Tr", "13/11",     "19/11m Tr", "17/11m Tr", "17/11int",
                   "17/11crf",  "17/7",      "21/11",     "21/11m",    "17/7m",     "21/11ad"};
}

// Codec numbers are 1-based, so number 1 returns the first bank built. Zero, negative numbers and
// numbers above codec_name_count return null.
const Filter_Bank* Filter_Bank_Catalogue_Record::codec_bank(int number) const {
  if (number < 1 || number > codec_name_count) return nullptr;
  return &banks[static_cast<std::size_t>(number - 1)];
}

// The index is 1-based within its family and checked against that family's count. An unknown
// family or an index below 1 returns null.
const Filter_Bank* Filter_Bank_Catalogue_Record::family_bank(int family, int index) const {
  if (index < 1) return nullptr;
  const auto k = static_cast<std::size_t>(index - 1);
  switch (family) {
    case family_orthogonal:
      return index <= orthogonal_count ? &banks[orthogonal_banks_[k]] : nullptr;
    case family_biorthogonal:
      return index <= biorthogonal_count ? &banks[biorthogonal_banks_[k]] : nullptr;
    case family_experimental:
      return index <= experimental_count ? &banks[experimental_banks_[k]] : nullptr;
    default:
      return nullptr;
  }
}

// A function-local static is constructed once, on the first call, and C++ makes that construction
// thread-safe.
const Filter_Bank_Catalogue_Record& filter_bank_catalogue() {
  static const Filter_Bank_Catalogue_Record catalogue;
  return catalogue;
}

// The global reference is bound by calling the function. Code that goes through
// filter_bank_catalogue() therefore always gets a constructed object, whatever the static
// initialisation order across files.
const Filter_Bank_Catalogue_Record& Filter_Bank_Catalogue = filter_bank_catalogue();

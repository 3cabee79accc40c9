// Block formats, conversions and the vector kernels against plain scalar arithmetic.

#include "speech/whisper/fp16.h"
#include "speech/whisper/kernels.h"
#include "speech/whisper/kernels_impl.h"
#include "speech/whisper/quant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace nomeva::whisper {
namespace {

// Recomputes with plain loops what the conversions, block formats and kernels return, and compares
// the two exactly or within a tolerance. Tests of a kernel table walk the list from kernelTables,
// so the same input serves the generic and the vector versions. The parameterised block tests run
// once per tensor type and build on one another: decoding is compared with referenceElement,
// quantising is judged through that decoder, and the dot products are judged through decoded rows.
// Input comes from constant seeds, so a failure repeats with the same standard library.
std::vector<float> randomValues(std::size_t n, std::uint32_t seed, float scale = 1.0f)
{
    std::mt19937 rng(seed);
    std::normal_distribution<float> dist(0.0f, scale);
    std::vector<float> v(n);
    for (float& x : v)
        x = dist(rng);
    return v;
}

// The generic table always comes first, so the list is not empty even when neither vector table
// exists. A null pointer from avx2Kernels or avx512Kernels leaves that table out, and the tests
// then pass without having run it.
std::vector<const kernels::KernelTable*> kernelTables()
{
    std::vector<const kernels::KernelTable*> tables{&kernels::genericKernels()};
    if (const auto* t = kernels::avx2Kernels())
        tables.push_back(t);
    if (const auto* t = kernels::avx512Kernels())
        tables.push_back(t);
    return tables;
}

TEST(WhisperHalf, ConvertsExactValuesAndRoundsToNearestEven)
{
    struct Case {
        float value;
        std::uint16_t half;
        bool exact; // the half decodes back to the same float
    };
    // 65520 lies halfway between 65504, the largest finite half, and 65536, and goes to infinity.
    // 1 + 2^-11 is halfway between 0x3c00 and 0x3c01 and takes the even 0x3c00, while 1 + 3 *
    // 2^-11, between 0x3c01 and 0x3c02, goes up. Subnormals count in units of 2^-24: 2^-25 is a
    // tie that drops to 0, 1.5 * 2^-25 is 0.75 units and becomes 1, and 0x1.ffep-15 is 1023.75
    // units, which carries into the smallest normal, 0x0400.
    const Case cases[] = {
        {0.0f, 0x0000, true},          {-0.0f, 0x8000, true},          {1.0f, 0x3c00, true},
        {-2.0f, 0xc000, true},         {65504.0f, 0x7bff, true},       {65520.0f, 0x7c00, false},
        {1e9f, 0x7c00, false},         {0x1p-14f, 0x0400, true},       {0x1p-24f, 0x0001, true},
        {-0x1p-15f, 0x8200, true},     {-0x1.ff8p-15f, 0x83ff, true},  {0x1p-25f, 0x0000, false},
        {0x1.8p-25f, 0x0001, false},   {1.0f + 0x1p-11f, 0x3c00, false}, {1.0f + 0x3p-11f, 0x3c02, false},
        {0x1.ffep-15f, 0x0400, false}, {0.333251953125f, 0x3555, true},
    };
    for (const Case& c : cases) {
        // The encoded bits tell -0.0 from 0.0; the float comparison below cannot, because the two
        // compare equal.
        EXPECT_EQ(floatToHalf(c.value), c.half) << c.value;
        if (c.exact) {
            EXPECT_EQ(halfToFloat(c.half), c.value) << c.value;
        }
    }
    EXPECT_TRUE(std::isinf(halfToFloat(0x7c00)));
    EXPECT_TRUE(std::isnan(halfToFloat(floatToHalf(std::nanf("")))));
    // Every finite half survives the round trip.
    for (std::uint32_t h = 0; h < 0x10000; ++h)
        if ((h & 0x7c00) != 0x7c00) {
            // Halves with all exponent bits set are infinities and NaNs and are skipped. The rest,
            // with both signs, the subnormals and both zeros, must come back as the same 16 bits.
            // The counter is 32 bits wide because a 16-bit one would wrap before reaching 0x10000.
            ASSERT_EQ(floatToHalf(halfToFloat(static_cast<std::uint16_t>(h))), h) << h;
        }
}

// Scalar decoding written from the block layouts, one element at a time.
float referenceElement(TensorType type, const std::uint8_t* block, int j)
{
    // Copied with memcpy because a byte pointer gives no alignment guarantee for a 16-bit read.
    const auto half = [&](int offset) {
        std::uint16_t h;
        std::memcpy(&h, block + offset, 2);
        return halfToFloat(h);
    };
    // Byte i holds element i in its low four bits and element i + 16 in its high four, so element
    // 20 is the high half of byte 4.
    const auto nibble = [](const std::uint8_t* qs, int j) { return j < 16 ? qs[j] & 0x0f : qs[j - 16] >> 4; };
    // The fifth bits are packed lowest bit first: element 20 is bit 4 of byte 2.
    const auto fifth = [](const std::uint8_t* qh, int j) { return (qh[j / 8] >> (j % 8)) & 1; };
    switch (type) {
    // Codes are stored unsigned and centred on decoding, so code 0 means -8 scales and code 15
    // means +7. The offset formats skip the centring and add their second half instead.
    case TensorType::Q4_0: return half(0) * static_cast<float>(nibble(block + 2, j) - 8);
    case TensorType::Q4_1: return half(0) * static_cast<float>(nibble(block + 4, j)) + half(2);
    // The extra bit sits above the nibble: nibble 3 with the bit set makes 19, and 19 - 16 leaves
    // 3 scales.
    case TensorType::Q5_0: return half(0) * static_cast<float>((nibble(block + 6, j) | (fifth(block + 2, j) << 4)) - 16);
    case TensorType::Q5_1:
        return half(0) * static_cast<float>(nibble(block + 8, j) | (fifth(block + 4, j) << 4)) + half(2);
    // The cast to a signed byte matters: 0xff has to count as -1, not 255.
    case TensorType::Q8_0: return half(0) * static_cast<float>(static_cast<std::int8_t>(block[2 + j]));
    default: return 0.0f;
    }
}

class WhisperBlocks : public ::testing::TestWithParam<TensorType> {};

TEST_P(WhisperBlocks, DequantizeMatchesScalarDecoding)
{
    const TensorType type = GetParam();
    const int bytes = typeBlockBytes(type);
    std::mt19937 rng(7);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(bytes) * 3);
    for (auto& b : row)
        b = static_cast<std::uint8_t>(rng());
    // Sensible scales (random bits could make inf or NaN).
    for (int b = 0; b < 3; ++b) {
        // The blocks get scales 0.01, 0.02 and 0.03, and offsets -0.5, -0.25 and 0, so a decoder
        // that kept using the first block's header would be noticed. In the formats without an
        // offset, bytes 2 and 3 already hold codes, hence the type check before m is written.
        const std::uint16_t d = floatToHalf(0.01f * static_cast<float>(b + 1));
        const std::uint16_t m = floatToHalf(-0.5f + 0.25f * static_cast<float>(b));
        std::memcpy(&row[static_cast<std::size_t>(b * bytes)], &d, 2);
        if (type == TensorType::Q4_1 || type == TensorType::Q5_1)
            std::memcpy(&row[static_cast<std::size_t>(b * bytes) + 2], &m, 2);
    }
    std::vector<float> decoded(96);
    dequantizeRow(type, row.data(), decoded.data(), decoded.size());
    // The comparison is exact, with no tolerance. Element 40, for example, is element 8 of the
    // second block.
    for (int i = 0; i < 96; ++i)
        ASSERT_EQ(decoded[static_cast<std::size_t>(i)],
                  referenceElement(type, &row[static_cast<std::size_t>((i / 32) * bytes)], i % 32))
            << tensorTypeName(type) << " element " << i;
}

TEST_P(WhisperBlocks, QuantizeRoundTripStaysWithinHalfAStep)
{
    const TensorType type = GetParam();
    const std::vector<float> values = randomValues(32 * 8, 11, 0.3f);
    std::vector<std::uint8_t> row(rowBytes(type, values.size()));
    quantizeRow(type, values.data(), row.data(), values.size());
    std::vector<float> back(values.size());
    dequantizeRow(type, row.data(), back.data(), back.size());
    // This is the distance between the lowest and highest code, one less than the number of codes.
    // Below, (levels + 1) / 2 turns 15, 31 and 255 into 8, 16 and 128.
    const int levels = type == TensorType::Q8_0 ? 255 : (type == TensorType::Q5_0 || type == TensorType::Q5_1) ? 31 : 15;
    for (std::size_t b = 0; b < values.size() / 32; ++b) {
        float lo = values[b * 32], hi = values[b * 32];
        for (int j = 0; j < 32; ++j) {
            lo = std::min(lo, values[b * 32 + static_cast<std::size_t>(j)]);
            hi = std::max(hi, values[b * 32 + static_cast<std::size_t>(j)]);
        }
        const bool offset = type == TensorType::Q4_1 || type == TensorType::Q5_1;
        const float amax = std::max(std::fabs(lo), std::fabs(hi));
        // Offset formats spread their levels over [min, max]; the others scale the extreme
        // element to the most negative code, so the opposite end stops one step short.
        const float step = offset ? (hi - lo) / static_cast<float>(levels) : amax / static_cast<float>((levels + 1) / 2);
        const bool maxIsPositive = hi >= -lo;
        for (int j = 0; j < 32; ++j) {
            const std::size_t i = b * 32 + static_cast<std::size_t>(j);
            float bound = 0.5f * step;
            if (!offset && type != TensorType::Q8_0) {
                // Example for Q4_0 with an extreme of +0.8: the step is 0.1 and +0.8 takes code
                // -8, so the negative side reaches only 7 steps, -0.7. A value of -0.78 is then
                // off by 0.08, more than half a step, and the bound becomes 0.78 - (0.8 - 0.1) =
                // 0.08.
                const float clipped = maxIsPositive ? -values[i] : values[i]; // distance past the short end
                bound = std::max(bound, clipped - (amax - step));
            }
            // Widened by the binary16 rounding of the scale and the offset.
            EXPECT_LE(std::fabs(back[i] - values[i]), bound * 1.01f + 2e-3f * std::fabs(lo) + 1e-6f)
                << tensorTypeName(type) << " element " << i;
        }
    }
}

TEST_P(WhisperBlocks, EveryKernelDotMatchesTheDecodedProduct)
{
    const TensorType type = GetParam();
    const std::size_t k = 32 * 12;
    const std::vector<float> weights = randomValues(k, 3, 0.2f);
    const std::vector<float> x = randomValues(k, 4, 1.5f);
    std::vector<std::uint8_t> row(rowBytes(type, k));
    quantizeRow(type, weights.data(), row.data(), k);
    std::vector<BlockQ8> xq(k / 32);
    quantizeActivations(x.data(), xq.data(), k);
    // The exact value the integer kernels should reach: decoded weights times decoded activations.
    std::vector<float> w(k);
    // Working from decoded weights instead of the originals keeps the quantisation error out of
    // the comparison, so the tolerance has to cover only the kernel's own rounding.
    dequantizeRow(type, row.data(), w.data(), k);
    double expected = 0;
    for (std::size_t i = 0; i < k; ++i)
        expected += static_cast<double>(w[i]) * xq[i / 32].d * xq[i / 32].qs[i % 32];
    // Four rows side by side (the same row negated and scaled in between) for the four-row kernels.
    const std::size_t stride = row.size() + 6;
    // The six spare bytes after each row make the stride differ from the row size, so a four-row
    // kernel that steps by row size instead of stride reads the wrong blocks.
    std::vector<std::uint8_t> four(4 * stride);
    std::vector<double> fourExpected(4);
    for (std::size_t r = 0; r < 4; ++r) {
        std::vector<float> scaled(k);
        // The rows are the weights times 1, -2, 3 and -4. Swapped or repeated rows would therefore
        // give visibly different sums.
        for (std::size_t i = 0; i < k; ++i)
            scaled[i] = weights[i] * (r % 2 ? -1.0f : 1.0f) * static_cast<float>(r + 1);
        quantizeRow(type, scaled.data(), four.data() + r * stride, k);
        std::vector<float> decoded(k);
        dequantizeRow(type, four.data() + r * stride, decoded.data(), k);
        for (std::size_t i = 0; i < k; ++i)
            fourExpected[r] += static_cast<double>(decoded[i]) * xq[i / 32].d * xq[i / 32].qs[i % 32];
    }
    for (const auto* table : kernelTables()) {
        float got = 0;
        float got4[4] = {};
        switch (type) {
        case TensorType::Q4_0:
            got = table->dotQ4_0(row.data(), xq.data(), k / 32);
            table->dotQ4_0x4(four.data(), stride, xq.data(), k / 32, got4);
            break;
        case TensorType::Q4_1:
            got = table->dotQ4_1(row.data(), xq.data(), k / 32);
            table->dotQ4_1x4(four.data(), stride, xq.data(), k / 32, got4);
            break;
        case TensorType::Q8_0:
            got = table->dotQ8_0(row.data(), xq.data(), k / 32);
            table->dotQ8_0x4(four.data(), stride, xq.data(), k / 32, got4);
            break;
        default:
            // The remaining formats go through dotRow, which receives the activations both as
            // floats and as blocks. The expected value is rebuilt from the float x for them,
            // starting from zero on each pass because the loop over tables comes back here.
            got = kernels::dotRow(type, row.data(), x.data(), xq.data(), k);
            expected = 0;
            for (std::size_t i = 0; i < k; ++i)
                expected += static_cast<double>(w[i]) * x[i];
            for (std::size_t r = 0; r < 4; ++r)
                got4[r] = static_cast<float>(fourExpected[r]);
        }
        EXPECT_NEAR(got, expected, 1e-4 * (1 + std::fabs(expected))) << table->name;
        for (std::size_t r = 0; r < 4; ++r)
            EXPECT_NEAR(got4[r], fourExpected[r], 1e-4 * (1 + std::fabs(fourExpected[r]))) << table->name << " row " << r;
    }
}

// The lambda supplies the last part of the test name. GoogleTest accepts only letters, digits and
// underscores there, and the names must differ from one another.
INSTANTIATE_TEST_SUITE_P(Formats, WhisperBlocks,
                         ::testing::Values(TensorType::Q4_0, TensorType::Q4_1, TensorType::Q5_0, TensorType::Q5_1,
                                           TensorType::Q8_0),
                         [](const auto& info) { return std::string(tensorTypeName(info.param)); });

TEST(WhisperBlocks, ActivationBlocksKeepScaleAndSum)
{
    std::vector<float> x = randomValues(64, 5);
    x[3] = -4.0f; // the largest magnitude of the first block
    std::vector<BlockQ8> q(2);
    quantizeActivations(x.data(), q.data(), x.size());
    // The largest magnitude maps to 127 steps, so d is 4 / 127 and the element -4 becomes -127.
    EXPECT_FLOAT_EQ(q[0].d, 4.0f / 127.0f);
    EXPECT_EQ(q[0].qs[3], -127);
    for (const BlockQ8& b : q) {
        int sum = 0;
        for (std::int8_t v : b.qs)
            sum += v;
        // s is the sum of the block's decoded values. In a dot product with an offset format, the
        // offset m contributes m * s for the block, so a wrong s would spoil those formats alone.
        EXPECT_FLOAT_EQ(b.s, b.d * static_cast<float>(sum));
    }
}

TEST(WhisperKernels, FloatAndHalfDotsAgreeWithScalar)
{
    // The lengths mix single elements, multiples of 8 and 16, and leftovers such as 33 = 32 + 1,
    // so both the wide loops and the tails of a vector kernel get used.
    for (std::size_t n : {1u, 7u, 8u, 16u, 33u, 100u, 384u}) {
        const std::vector<float> a = randomValues(n, 1);
        const std::vector<float> b = randomValues(n, 2);
        std::vector<std::uint16_t> h(n);
        double expected = 0, expectedHalf = 0;
        for (std::size_t i = 0; i < n; ++i) {
            h[i] = floatToHalf(a[i]);
            expected += static_cast<double>(a[i]) * b[i];
            expectedHalf += static_cast<double>(halfToFloat(h[i])) * b[i];
        }
        for (const auto* table : kernelTables()) {
            // The rounding errors of n terms partly cancel, so the allowance grows with the square
            // root of n and not with n.
            EXPECT_NEAR(table->dotF32(a.data(), b.data(), n), expected, 1e-4 * std::sqrt(n)) << table->name << " n=" << n;
            EXPECT_NEAR(table->dotF16(h.data(), b.data(), n), expectedHalf, 1e-4 * std::sqrt(n)) << table->name << " n=" << n;
            // axpyF32 writes its result over y, so each table starts from a fresh copy of b.
            std::vector<float> y = b;
            table->axpyF32(0.5f, a.data(), y.data(), n);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_FLOAT_EQ(y[i], b[i] + 0.5f * a[i]) << table->name;
        }
    }
}

TEST(WhisperKernels, AttentionRowsAndWeightedSums)
{
    for (std::size_t n : {5u, 64u, 130u}) {
        // 37 rows leave a remainder for a kernel that takes rows in groups of 2, 4 or 8. The three
        // extra floats per row hold random values, so reading past n changes the sum.
        const std::size_t rows = 37, ld = n + 3;
        const std::vector<float> a = randomValues(rows * ld, 31);
        const std::vector<float> x = randomValues(n, 32);
        const std::vector<float> p = randomValues(rows, 33);
        for (const auto* table : kernelTables()) {
            std::vector<float> y(rows);
            table->dotRowsF32(a.data(), ld, rows, x.data(), n, y.data());
            std::vector<float> out = randomValues(n, 34);
            // weightedSumF32 adds to what out already holds. The starting values are nonzero and
            // kept here, so a kernel that overwrites out fails.
            const std::vector<float> before = out;
            table->weightedSumF32(a.data(), ld, rows, p.data(), n, out.data());
            for (std::size_t j = 0; j < rows; ++j) {
                double expected = 0;
                for (std::size_t i = 0; i < n; ++i)
                    expected += static_cast<double>(a[j * ld + i]) * x[i];
                EXPECT_NEAR(y[j], expected, 1e-4 * std::sqrt(n)) << table->name;
            }
            for (std::size_t i = 0; i < n; ++i) {
                double expected = before[i];
                for (std::size_t j = 0; j < rows; ++j)
                    expected += static_cast<double>(p[j]) * a[j * ld + i];
                EXPECT_NEAR(out[i], expected, 1e-4 * std::sqrt(rows)) << table->name;
            }
        }
    }
}

TEST(WhisperKernels, ExpAndGeluFollowTheirFormulas)
{
    std::vector<float> inputs;
    for (float v = -30.0f; v <= 30.0f; v += 0.37f)
        inputs.push_back(v);
    // These add both zeros, a tiny value and the far ends: exp(87) is about 6e37, still below the
    // float maximum of about 3.4e38.
    inputs.insert(inputs.end(), {0.0f, -0.0f, 1e-8f, -100.0f, 87.0f});
    for (const auto* table : kernelTables()) {
        std::vector<float> e = inputs;
        table->expInPlace(e.data(), e.size());
        std::vector<float> g = inputs;
        table->geluInPlace(g.data(), g.size());
        for (std::size_t i = 0; i < inputs.size(); ++i) {
            const double x = inputs[i];
            // Inputs below -87 are held to exp(-87), about 1.6e-38. The absolute term of 1e-37 is
            // larger than that, so a kernel may return either the clamped value or zero for -100.
            const double expected = std::exp(std::max(x, -87.0));
            EXPECT_NEAR(e[i], expected, 1e-6 * expected + 1e-37) << table->name << " exp(" << x << ")";
            const double gelu = 0.5 * x * (1 + std::tanh(std::sqrt(2 / std::numbers::pi) * (x + 0.044715 * x * x * x)));
            EXPECT_NEAR(g[i], gelu, 1e-5 * (1 + std::fabs(gelu))) << table->name << " gelu(" << x << ")";
        }
    }
}

TEST(WhisperKernels, SoftmaxSumsToOneAndKeepsOrder)
{
    std::vector<float> x{1.0f, 3.0f, -2.0f, 3.0f, 100.0f, -1e30f};
    kernels::softmaxInPlace(x.data(), x.size(), 0.1f);
    // The factor 0.1 scales the inputs before the exponential, so 100 counts as exp(10) and the
    // two 3s give 2 * exp(0.3). The -1e30 element is left out of z because its exponential is zero
    // in double precision.
    const double z = std::exp(0.1) + 2 * std::exp(0.3) + std::exp(-0.2) + std::exp(10.0);
    EXPECT_NEAR(x[0], std::exp(0.1) / z, 1e-6);
    EXPECT_NEAR(x[4], std::exp(10.0) / z, 1e-6);
    // Equal inputs must give bit-equal results even though they sit at different positions.
    EXPECT_EQ(x[1], x[3]);
    EXPECT_LT(x[5], 1e-30f);
}

TEST(WhisperKernels, ColumnSoftmaxMatchesRowSoftmaxOfTheTranspose)
{
    // 13 columns leave a remainder for 8 or 16 lanes, and the 3 spare columns up to ld show
    // whether a kernel writes past cols.
    const std::size_t rows = 19, cols = 13, ld = 16;
    const std::vector<float> values = randomValues(rows * ld, 41, 3.0f);
    for (const auto* table : kernelTables()) {
        std::vector<float> x = values;
        table->softmaxColumns(x.data(), rows, cols, ld, 0.7f);
        for (std::size_t c = 0; c < cols; ++c) {
            std::vector<float> column(rows);
            for (std::size_t r = 0; r < rows; ++r)
                column[r] = values[r * ld + c];
            // Each table is measured against its own row softmax, with the same factor, on a
            // copied column.
            table->softmax(column.data(), rows, 0.7f);
            for (std::size_t r = 0; r < rows; ++r)
                EXPECT_NEAR(x[r * ld + c], column[r], 1e-6) << table->name << " " << r << "," << c;
        }
        for (std::size_t r = 0; r < rows; ++r)
            for (std::size_t c = cols; c < ld; ++c)
                EXPECT_EQ(x[r * ld + c], values[r * ld + c]) << "outside the columns";
    }
}

TEST(WhisperKernels, PackedProductMatchesNaiveOnRaggedSizes)
{
    struct Size {
        std::size_t m, n, k;
    };
    // The sizes include a single element, counts just past 16, 32 and 256, and shapes with few
    // rows or few columns, so partial panels and partial blocks occur in all three directions.
    const Size sizes[] = {{1, 1, 1},     {5, 17, 3},    {14, 16, 256}, {15, 33, 257},
                          {29, 64, 600}, {200, 40, 70}, {6, 5, 512},   {300, 20, 9}};
    for (const Size& s : sizes) {
        // Both leading dimensions exceed the used width, so mixing up a row length with a stride
        // shows.
        const std::size_t lda = s.k + 3, ldc = s.n + 2;
        const std::vector<float> a = randomValues(s.m * lda, 21);
        const std::vector<float> b = randomValues(s.n * s.k, 22);
        const std::size_t panels = (s.n + kernels::kPanel - 1) / kernels::kPanel;
        // The panel count is rounded up, and lanes of the last panel that have no row of b stay
        // zero.
        std::vector<float> packed(panels * s.k * kernels::kPanel, 0.0f);
        for (std::size_t j = 0; j < s.n; ++j)
            for (std::size_t kk = 0; kk < s.k; ++kk)
                packed[((j / kernels::kPanel) * s.k + kk) * kernels::kPanel + j % kernels::kPanel] = b[j * s.k + kk];
        for (const bool accumulate : {true, false}) {
            std::vector<float> c = randomValues(s.m * ldc, 23);
            const std::vector<float> before = c;
            kernels::gemmPacked(s.m, s.n, s.k, a.data(), lda, packed.data(), c.data(), ldc, accumulate);
            for (std::size_t i = 0; i < s.m; ++i)
                for (std::size_t j = 0; j < ldc; ++j) {
                    double expected = before[i * ldc + j];
                    // Columns from n up to ldc are padding and must keep their old values in both
                    // modes. Inside the product, the old value counts only when accumulating, so
                    // leftovers in c must not leak into a plain product.
                    if (j < s.n) {
                        if (!accumulate)
                            expected = 0;
                        for (std::size_t kk = 0; kk < s.k; ++kk)
                            expected += static_cast<double>(a[i * lda + kk]) * b[j * s.k + kk];
                    }
                    ASSERT_NEAR(c[i * ldc + j], expected, 1e-4 * std::sqrt(s.k))
                        << kernels::isaName() << " m=" << s.m << " n=" << s.n << " k=" << s.k << " accumulate=" << accumulate
                        << " at " << i << "," << j;
                }
        }
    }
}

} // namespace
} // namespace nomeva::whisper

// The capture of the parameter text in APP12 segments: how a payload is cut
// into tokens, what the option parser is handed, and what comes of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "image/jpeg_decoder.h"
#include "image/pixel_image.h"
#include "params/animation_parameters.h"
#include "test_jpeg_decoder_support.h"
#include "ui/fake/fake_window_system.h"

namespace {

using namespace decodertest;

// What one segment handed to the parser.
struct Handover {
    std::vector<std::string> tokens;
    bool fromCommandLine;
    bool intoPendingParameters;
};

std::vector<Handover> handovers;
std::deque<bool> parserAnswers;  // false when empty

bool RecordTokens(const char* const* tokens, int count, AnimationParameters& parameters, bool fromCommandLine) {
    handovers.push_back(
        Handover{std::vector<std::string>(tokens, tokens + count), fromCommandLine, &parameters == &PendingParameters});
    if (parserAnswers.empty()) return false;
    const bool answer = parserAnswers.front();
    parserAnswers.pop_front();
    return answer;
}

const std::string Signature = ParameterSignature;

Bytes Text(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

Bytes WithNul(const std::string& text) {
    Bytes bytes = Text(text);
    bytes.push_back(0);
    return bytes;
}

class MarkerCapture : public ::testing::Test {
protected:
    FakeWindowSystem face;
    ScratchFolder scratch;

    void SetUp() override {
        handovers.clear();
        parserAnswers.clear();
        ParseMarkerTokens = RecordTokens;
        SetDefaultParameters(PendingParameters);
        MarkerParametersFound = false;
    }
    void TearDown() override { ParseMarkerTokens = ParseOptionText; }

    // Decodes a small picture carrying the segments; true when it decoded
    // without a word from the library, which it would not if a segment were
    // read past its end or short of it.
    bool DecodeCleanly(const std::vector<Bytes>& segments) {
        const std::string path = scratch.Write("marked.jpg", WithSegmentsAfterSoi(SmallColourJpeg(), segments));
        ::testing::internal::CaptureStderr();
        const Decoded decoded(path);
        const std::string errors = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(errors, "");
        return decoded.ok && errors.empty();
    }
};

// ---- Cutting a payload into tokens ----

struct TokenCase {
    const char* name;
    Bytes payload;
    std::vector<std::string> tokens;
};

void PrintTo(const TokenCase& c, std::ostream* out) {
    *out << c.name;
}

std::string Repeated(char c, std::size_t n) {
    return std::string(n, c);
}

std::vector<std::string> ManyTokenList(int count) {
    std::vector<std::string> tokens{Signature};
    for (int i = 1; i < count; ++i) tokens.push_back(std::string(1, 't').append(std::to_string(i)));
    return tokens;
}

std::string ManyTokens(int count) {
    std::string text;
    for (const std::string& token : ManyTokenList(count)) text.append(token).append(1, ' ');
    return text;
}

const TokenCase TokenCases[] = {
    {"FinalNulClosesTheLastToken", WithNul(Signature + " -CX 4 -CY 4"), {Signature, "-CX", "4", "-CY", "4"}},
    {"WithoutFinalNulTheLastTokenIsLost", Text(Signature + " -CX 4 -CY 4"), {Signature, "-CX", "4", "-CY"}},
    {"TwoSpacesGiveAnEmptyToken", Text(Signature + "  -CX 4 "), {Signature, "", "-CX", "4"}},
    {"NulsSeparateLikeSpaces", Bytes{'a', 0, 0, 'b', ' ', 0}, {"a", "", "b", ""}},
    {"TabsAndLineEndsBelongToTheToken", WithNul(Signature + " -CX\t4\r\n"), {Signature, "-CX\t4\r\n"}},
    {"MoreThanTwentyTokensHandOverTwenty", Text(ManyTokens(25)), ManyTokenList(20)},
    {"ExactlyTwentyTokens", Text(ManyTokens(20)), ManyTokenList(20)},
    {"NinetyNineCharactersEndNormally",
     Text(Signature + " " + Repeated('a', 99) + " next "),
     {Signature, Repeated('a', 99), "next"}},
    {"HundredCharactersNeverEnd", Text(Signature + " " + Repeated('a', 100) + " next "), {Signature}},
    {"EmptyPayload", Bytes{}, {}},
    {"SingleSpace", Text(" "), {""}},
};

class PayloadTokens : public MarkerCapture, public ::testing::WithParamInterface<TokenCase> {};

TEST_P(PayloadTokens, HandsOverTheClosedTokens) {
    ASSERT_TRUE(DecodeCleanly({App12(GetParam().payload)}));
    ASSERT_EQ(handovers.size(), 1u);
    EXPECT_EQ(handovers[0].tokens, GetParam().tokens);
    EXPECT_FALSE(handovers[0].fromCommandLine);
    EXPECT_TRUE(handovers[0].intoPendingParameters);
}

INSTANTIATE_TEST_SUITE_P(Cases, PayloadTokens, ::testing::ValuesIn(TokenCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A length field below 2 counts as an empty payload: nothing is read from
// behind it (the library takes up from there), nothing wraps around.
TEST_F(MarkerCapture, LengthFieldBelowTwoReadsNoPayload) {
    for (int lengthField : {0, 1}) {
        SCOPED_TRACE(lengthField);
        handovers.clear();
        parserAnswers = {true};
        MarkerParametersFound = true;
        ASSERT_TRUE(DecodeCleanly({SegmentWithLength(JPEG_APP0 + 12, lengthField, {})}));
        ASSERT_EQ(handovers.size(), 1u);
        EXPECT_TRUE(handovers[0].tokens.empty());
    }
    // With text behind such a field, the library skips the text as stray
    // bytes before the next marker and decodes the picture all the same.
    handovers.clear();
    const std::string path = scratch.Write(
        "short.jpg", WithSegmentsAfterSoi(SmallColourJpeg(), {SegmentWithLength(JPEG_APP0 + 12, 1, Text(Signature))}));
    ::testing::internal::CaptureStderr();
    const Decoded decoded(path);
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(decoded.ok);
    EXPECT_NE(errors.find("extraneous bytes"), std::string::npos) << errors;
    ASSERT_EQ(handovers.size(), 1u);
    EXPECT_TRUE(handovers[0].tokens.empty());
}

// ---- Several segments ----

TEST_F(MarkerCapture, SegmentsAreHandedOverInFileOrderAndTheLastAnswerCounts) {
    struct Answers {
        bool first;
        bool second;
    };
    for (const Answers answers : {Answers{true, false}, Answers{false, true}}) {
        SCOPED_TRACE(answers.first);
        handovers.clear();
        parserAnswers = {answers.first, answers.second};
        ASSERT_TRUE(DecodeCleanly({App12(WithNul(Signature + " first")), App12(WithNul(Signature + " second"))}));
        ASSERT_EQ(handovers.size(), 2u);
        EXPECT_EQ(handovers[0].tokens.back(), "first");
        EXPECT_EQ(handovers[1].tokens.back(), "second");
        EXPECT_EQ(MarkerParametersFound, answers.second);
    }
}

// Segments between the scans of a progressive picture are captured too.
TEST_F(MarkerCapture, SegmentBetweenScans) {
    const Bytes progressive = EncodeJpeg(16, 16, 3, JCS_RGB, PatternSamples(16, 16, 3), 90, true);
    const Bytes sos{0xFF, 0xDA};
    const auto first = std::search(progressive.begin(), progressive.end(), sos.begin(), sos.end());
    ASSERT_NE(first, progressive.end());
    const auto second = std::search(first + 2, progressive.end(), sos.begin(), sos.end());
    ASSERT_NE(second, progressive.end());
    Bytes marked(progressive.begin(), second);
    const Bytes segment = App12(WithNul(Signature + " between"));
    marked.insert(marked.end(), segment.begin(), segment.end());
    marked.insert(marked.end(), second, progressive.end());

    ::testing::internal::CaptureStderr();
    const Decoded decoded(scratch.Write("between.jpg", marked));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(decoded.ok);
    ASSERT_EQ(handovers.size(), 1u);
    EXPECT_EQ(handovers[0].tokens, (std::vector<std::string>{Signature, "between"}));
}

// A file that ends inside the payload: the library pads the read with its
// end-of-image marker, finds no picture after it and fails; the decode
// leaves nothing open and says nothing on screen.
TEST_F(MarkerCapture, FileEndingInsideThePayloadFailsQuietly) {
    const Bytes jpeg = SmallColourJpeg();
    Bytes cut{jpeg[0], jpeg[1]};
    const Bytes segment = App12(WithNul(Signature + " -CX 4 -CY 4 -PICS 16"));
    cut.insert(cut.end(), segment.begin(), segment.begin() + 20);
    const std::string path = scratch.Write("cut.jpg", cut);
    const int descriptors = OpenDescriptors();

    ::testing::internal::CaptureStderr();
    const Decoded decoded(path);
    const std::string errors = ::testing::internal::GetCapturedStderr();

    EXPECT_FALSE(decoded.ok);
    EXPECT_EQ(decoded.image.bits, nullptr);
    EXPECT_NE(errors.find("Premature end of JPEG file"), std::string::npos) << errors;
    EXPECT_TRUE(face.messageBoxes.empty());
    EXPECT_EQ(OpenDescriptors(), descriptors);
}

// ---- Through the option parser ----

class MarkerParameters : public MarkerCapture {
protected:
    void SetUp() override {
        MarkerCapture::SetUp();
        ParseMarkerTokens = ParseOptionText;
    }
};

const std::string CompleteText = Signature +
                                 " -CX 3 -CY 2 -PICS 5 -TIMER 250 -ROTATENONE -WAITFIRST 1 -WAITLAST 2"
                                 " -GAMMA 1.5 -PLAY_BACKWARD";

TEST_F(MarkerParameters, CompleteTextFillsPendingParameters) {
    ASSERT_TRUE(DecodeCleanly({App12(WithNul(CompleteText))}));
    EXPECT_TRUE(MarkerParametersFound);
    EXPECT_EQ(PendingParameters.columns, 3);
    EXPECT_EQ(PendingParameters.rows, 2);
    EXPECT_EQ(PendingParameters.tileCount, 5);
    EXPECT_EQ(PendingParameters.intervalMs, 250);
    EXPECT_EQ(PendingParameters.waitFirst, 1);
    EXPECT_EQ(PendingParameters.waitLast, 2);
    EXPECT_EQ(PendingParameters.rotation, RotationNone);
    EXPECT_FLOAT_EQ(PendingParameters.gamma, 1.5f);
    EXPECT_EQ(PendingParameters.direction, Backward);
}

// Both segments are parsed in file order; the second decides the answer.
TEST_F(MarkerParameters, SecondSegmentAddsToTheFirst) {
    ASSERT_TRUE(DecodeCleanly({App12(WithNul(CompleteText)), App12(WithNul(Signature + " -CX 5"))}));
    EXPECT_FALSE(MarkerParametersFound);
    EXPECT_EQ(PendingParameters.columns, 5);
    EXPECT_EQ(PendingParameters.rows, 2);
    EXPECT_EQ(PendingParameters.tileCount, 5);
}

// The unclosed last token is not handed over, so the text is one group short.
TEST_F(MarkerParameters, TextWithoutFinalSeparatorLosesItsLastValue) {
    ASSERT_TRUE(DecodeCleanly({App12(Text(Signature + " -CY 2 -ROTATENONE -CX 7"))}));
    EXPECT_FALSE(MarkerParametersFound);
    EXPECT_EQ(PendingParameters.rows, 2);
    EXPECT_EQ(PendingParameters.columns, 4);  // the default, untouched
}

// A foreign APP12 (Photoshop's "Ducky") and an empty one change nothing.
TEST_F(MarkerParameters, UnsignedSegmentsChangeNothing) {
    const AnimationParameters before = PendingParameters;
    MarkerParametersFound = true;
    ASSERT_TRUE(DecodeCleanly({App12(Bytes{})}));
    EXPECT_FALSE(MarkerParametersFound);

    MarkerParametersFound = true;
    const Decoded decoded(DataFile("pil-invalid-exif-without-x-resolution.jpg"));
    EXPECT_TRUE(decoded.ok);
    EXPECT_FALSE(MarkerParametersFound);
    EXPECT_EQ(std::memcmp(&PendingParameters, &before, sizeof before), 0);
}

}  // namespace

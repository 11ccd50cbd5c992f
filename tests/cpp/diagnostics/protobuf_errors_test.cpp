/*
 * Checks the code, internal flag and message text of protobuf decode and encode errors. Decode
 * errors are first swept as a whole for general properties, then sample records are compared with
 * their expected text. A decode error can also wrap a record from another family, which then
 * supplies the code, flag and message. Encode errors are built one by one, since their internal
 * flag differs between variants.
 */
#include <gtest/gtest.h>

#include <memory>

#include "ast/conversion_error.h"
#include "diagnostics/catalogue/catalogue.h"
#include "diagnostics/records/decode_error.h"
#include "diagnostics/records/encode_error.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/namespace_error.h"
#include "diagnostics/records/type_error.h"
#include "each_variant.h"

namespace bq::diagnostics {
namespace {

// Decoding failures are the user's input, never a defect of the system (the codes themselves are
// checked in error_identity_test).
TEST(DecodeErrors, OwnVariantsAreNotInternalAndHaveMessages) {
  testing::for_each_variant<DecodeError>([&](const DecodeError& e) {
    // Returning ends this one callback, so the sweep goes on. Wrapped records are skipped because
    // they may be internal, as the type error in the next test is.
    if (!testing::holds_own_alternative(e)) return;
    EXPECT_STREQ(entry_for(protobuf_error_code(e)).category, "DecodeError");
    EXPECT_FALSE(protobuf_error_is_internal(e)) << testing::variant_name(e);
    EXPECT_NO_THROW(decode_error_message(e)) << testing::variant_name(e);
  });
}

TEST(DecodeErrors, MessagesAndWrappedCodes) {
  // The numbers are the version found, then the lowest and highest supported. Just the start is
  // compared, so the advice after the heading may change.
  EXPECT_TRUE(decode_error_message({DecodeError::UnsupportedSchemaVersion{0, 1, 2}})
                  .starts_with("Unsupported schema version 0: this Brevanquist supports versions 1 "
                               "to 2.\n\nPossible fix:"));
  EXPECT_EQ(
      decode_error_message({DecodeError::InvalidProtobufMessage{}}),
      "Invalid protobuf message; the bytes are corrupted or were not produced by Brevanquist");
  EXPECT_EQ(decode_error_message({DecodeError::MissingField{"problem.objective", "Problem"}}),
            "The required field `problem.objective` is missing from the `Problem` message.\n\nThe "
            "serialized model is incomplete or corrupted.");
  // The record sits inside two wrappers, yet its own code, flag and text come through unchanged.
  DecodeError wrapped{DecodeError::TypeError{TypeErrorMessage{TypeErrorMessage::Impossible{"x"}}}};
  EXPECT_EQ(code_text(protobuf_error_code(wrapped)), "E-TE0022");
  EXPECT_TRUE(protobuf_error_is_internal(wrapped));
  EXPECT_EQ(decode_error_message(wrapped), "Internal error: x.");
}

TEST(EncodeErrors, CodesMessagesAndInternalFlags) {
  EncodeError unsupported{EncodeError::SerializationUnsupported{"Expression::Sig"}};
  EncodeError cycle{EncodeError::DependencyCycle{}};
  EncodeError buffer{EncodeError::InsufficientBufferCapacity{10, 3}};
  EXPECT_EQ(code_text(encode_error_code(unsupported)), "E-PE0100");
  EXPECT_EQ(code_text(encode_error_code(cycle)), "E-PE0101");
  EXPECT_EQ(code_text(encode_error_code(buffer)), "E-PE0102");
  EXPECT_TRUE(encode_error_is_internal(unsupported));
  EXPECT_FALSE(encode_error_is_internal(cycle));
  EXPECT_TRUE(encode_error_is_internal(buffer));
  // The record takes the required size first (10), then the remaining capacity (3).
  EXPECT_EQ(encode_error_message(buffer),
            "Internal error: failed to encode the protobuf message: failed to encode Protobuf "
            "message; insufficient buffer capacity (required: 10, remaining: 3).");
}

}  // namespace
}  // namespace bq::diagnostics

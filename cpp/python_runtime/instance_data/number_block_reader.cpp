/*
 * Streams the elements of a NumPy array from raw memory to a taker as numbers. The factory at the
 * end turns away arrays it has no reader for, then picks one reader from the element kind and size
 * and keeps it in the block as a function pointer, so the type is decided once and not per
 * element. Reading runs a strided walk that calls a small functor on each element's address and
 * pushes the result into a chunk. The block holds a reference to the array, because the view is a
 * bare pointer into its memory.
 */
#include "python_runtime/instance_data/number_block_reader.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "ast/conversion_error.h"
#include "support/interrupt.h"

namespace bq::python {
namespace {

using numbers::Number;

template <class U>
U load(const char* at, bool swapped) {
  // Copied rather than dereferenced, since a strided view may place an element at an address not
  // aligned for U.
  U bits;
  std::memcpy(&bits, at, sizeof(U));
  if (swapped) bits = std::byteswap(bits);
  return bits;
}

// IEEE half precision widened exactly.
double half_to_double(std::uint16_t h) {
  const int sign = (h >> 15) & 1;
  const int exponent = (h >> 10) & 0x1f;
  const int mantissa = h & 0x3ff;
  double value;
  // Exponent 0 holds zero and the subnormals, which lack the implicit leading bit: 0x0001 gives 1
  // * 2^-24. Normal values add that bit as 0x400: 0x3C00 has exponent 15 and mantissa 0, so 1024 *
  // 2^(15-25) = 1.
  if (exponent == 0)
    value = std::ldexp(static_cast<double>(mantissa), -24);
  else if (exponent == 31)
    value = mantissa == 0 ? std::numeric_limits<double>::infinity()
                          : std::numeric_limits<double>::quiet_NaN();
  else
    value = std::ldexp(static_cast<double>(mantissa | 0x400), exponent - 25);
  // Negating last covers every case alike, so 0x8000 gives -0.0 and 0xFC00 minus infinity.
  return sign ? -value : value;
}

// Each reader hands the element's number to `out`: More to go on, Stop when the taker has asked
// to stop, Unreadable for a NaN (nothing handed over). The number is built straight into the
// chunk: passing it through an optional first costs a stalled reload per element.
enum class Pushed : std::uint8_t { More, Stop, Unreadable };

Pushed pushed(bool more) { return more ? Pushed::More : Pushed::Stop; }

// Picks by index, not by branch: random booleans would mispredict every other element.
struct ReadBool {
  std::array<Number, 2> values{Number::floating(0.0), Number::floating(1.0)};
  Pushed operator()(const char* at, bool, model::NumberChunks& out) const {
    // The comparison folds every nonzero byte to index 1, so a byte of 2 cannot index past the
    // pair.
    return pushed(out.push(values[*at != 0]));
  }
};
template <class S>
struct ReadSigned {
  Pushed operator()(const char* at, bool swapped, model::NumberChunks& out) const {
    using U = std::make_unsigned_t<S>;
    // The bits are swapped as unsigned and only then cast to S, which restores the sign: for a
    // one-byte S, 0xFF loads as 255 and becomes -1.
    return pushed(out.push(Number::integer(static_cast<S>(load<U>(at, swapped)))));
  }
};
template <class U>
struct ReadUnsigned {
  Pushed operator()(const char* at, bool swapped, model::NumberChunks& out) const {
    const U value = load<U>(at, swapped);
    // Only the 8-byte type can fail this test. 2^63 - 1 stays an integer, while 2^63 goes on as
    // the float 9223372036854775808.0.
    if (value <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return pushed(out.push(Number::integer(static_cast<std::int64_t>(value))));
    return pushed(out.push(Number::floating(static_cast<double>(value))));
  }
};
// U is the unsigned type that carries the bits and F the type they stand for. Half precision
// passes std::uint16_t for both, which selects the hand-written widening.
template <class U, class F>
struct ReadFloat {
  Pushed operator()(const char* at, bool swapped, model::NumberChunks& out) const {
    double value;
    if constexpr (std::is_same_v<F, std::uint16_t>)
      value = half_to_double(load<U>(at, swapped));
    else
      value = static_cast<double>(std::bit_cast<F>(load<U>(at, swapped)));
    if (std::isnan(value)) return Pushed::Unreadable;
    return pushed(out.push(Number::floating(value)));
  }
};

// Walks the elements in row-major order through the strides (an odometer over the outer axes,
// a plain loop along the last), handing them over through a small buffer.
template <class Read>
std::optional<ast::ConversionError> read_all(const NumpyArrayView& view, Read read,
                                             const model::NumberBlock::Take& take) {
  model::NumberChunks chunks(take);
  const std::size_t ndim = view.shape.size();
  // An array without axes is one row of one element: the odometer is then empty, so the walk ends
  // after a single pass.
  const std::size_t inner = ndim == 0 ? 1 : view.shape[ndim - 1];
  const std::ptrdiff_t inner_stride = ndim == 0 ? 0 : view.strides[ndim - 1];
  std::vector<std::size_t> index(ndim == 0 ? 0 : ndim - 1, 0);
  const char* row = view.data;
  support::InterruptCountdown countdown;
  for (;;) {
    const char* at = row;
    for (std::size_t i = 0; i < inner; ++i, at += inner_stride) {
      countdown.tick();
      const Pushed outcome = read(at, view.byte_swapped, chunks);
      if (outcome == Pushed::More) [[likely]]
        continue;
      // The numbers before the NaN are still in the buffer and go out first, so the taker has seen
      // them when the error is returned. If it stops during that flush, the read ends without an
      // error.
      if (outcome == Pushed::Stop || !chunks.flush()) return std::nullopt;
      return ast::nan_conversion_error();
    }
    // Next row: advance the odometer over the outer axes.
    bool done = true;
    // With shape [2, 3] and strides [24, 8], the first row's end sets index[0] to 1 and moves row
    // by 24 bytes. After the second row index[0] reaches 2, row goes back 48 bytes, and with no
    // axis left done stays true.
    for (std::size_t axis = index.size(); axis-- > 0;) {
      row += view.strides[axis];
      if (++index[axis] < view.shape[axis]) {
        done = false;
        break;
      }
      // Undoes all the steps taken along this axis before the next outer one advances. The cast
      // keeps the product signed, as strides can be negative.
      row -= view.strides[axis] * static_cast<std::ptrdiff_t>(view.shape[axis]);
      index[axis] = 0;
    }
    if (done) break;
  }
  chunks.flush();
  return std::nullopt;
}

class NumpyNumberBlock final : public model::NumberBlock {
 public:
  using Reader = std::optional<ast::ConversionError> (*)(const NumpyArrayView&, const Take&);
  // The base class is initialized before the members, so it reads view.shape before view is moved
  // from.
  NumpyNumberBlock(binding::Ref array, NumpyArrayView view, Reader reader)
      : NumberBlock(view.shape),
        array_(std::move(array)),
        view_(std::move(view)),
        reader_(reader) {}
  std::optional<ast::ConversionError> read(const Take& take) override {
    return reader_(view_, take);
  }

 private:
  binding::Ref array_;  // keeps the memory of the view alive
  NumpyArrayView view_;
  Reader reader_;
};

// Gives each functor type a plain function of the one signature that Reader can point to.
template <class Read>
std::optional<ast::ConversionError> read_with(const NumpyArrayView& view,
                                              const model::NumberBlock::Take& take) {
  return read_all(view, Read{}, take);
}

// A size without a case, such as a 16-byte long double, leaves its inner switch and ends at the
// null return, which the caller takes as a refusal.
NumpyNumberBlock::Reader reader_for(const NumpyArrayView& view) {
  switch (view.kind) {
    case NumpyElementKind::Bool:
      if (view.itemsize == 1) return read_with<ReadBool>;
      break;
    case NumpyElementKind::Signed:
      switch (view.itemsize) {
        case 1:
          return read_with<ReadSigned<std::int8_t>>;
        case 2:
          return read_with<ReadSigned<std::int16_t>>;
        case 4:
          return read_with<ReadSigned<std::int32_t>>;
        case 8:
          return read_with<ReadSigned<std::int64_t>>;
      }
      break;
    case NumpyElementKind::Unsigned:
      switch (view.itemsize) {
        case 1:
          return read_with<ReadUnsigned<std::uint8_t>>;
        case 2:
          return read_with<ReadUnsigned<std::uint16_t>>;
        case 4:
          return read_with<ReadUnsigned<std::uint32_t>>;
        case 8:
          return read_with<ReadUnsigned<std::uint64_t>>;
      }
      break;
    case NumpyElementKind::Float:
      switch (view.itemsize) {
        case 2:
          return read_with<ReadFloat<std::uint16_t, std::uint16_t>>;
        case 4:
          return read_with<ReadFloat<std::uint32_t, float>>;
        case 8:
          return read_with<ReadFloat<std::uint64_t, double>>;
      }
      break;
    default:
      break;
  }
  return nullptr;
}

}  // namespace

model::NumberBlockPtr numpy_number_block(binding::Ref array, NumpyArrayView view) {
  // The walk reads a row before it tests the outer axes, so it needs every axis to be nonzero:
  // shape [0, 3] would otherwise read three elements that do not exist. An array without axes
  // passes, having one element.
  for (std::size_t n : view.shape)
    if (n == 0) return nullptr;
  NumpyNumberBlock::Reader reader = reader_for(view);
  if (reader == nullptr) return nullptr;
  return std::make_unique<NumpyNumberBlock>(std::move(array), std::move(view), reader);
}

}  // namespace bq::python

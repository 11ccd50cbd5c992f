/*
 * Words the refusal of a borrow as a Python error, and grants and ends the borrows themselves.
 */
#include "binding/borrow.h"

namespace bq::binding {

const char* borrow_error_message(BorrowError error) {
  return error == BorrowError::kMutablyBorrowed ? "Already mutably borrowed" : "Already borrowed";
}

void raise_borrow_error(BorrowError error) {
  PyErr_SetString(PyExc_RuntimeError, borrow_error_message(error));
}

Borrow Borrow::unguarded(PyObject* object) {
  Borrow borrow;
  // flag_ stays null, so release() only drops this reference.
  borrow.object_ = Ref::new_ref(object);
  borrow.engaged_ = true;
  return borrow;
}

void Borrow::release() {
  // The flag belongs to the object, so it is released before object_.reset(), which may free both.
  if (flag_ != nullptr) {
    if (kind_ == Kind::kShared) {
      flag_->release_shared();
    } else {
      flag_->release_exclusive();
    }
    flag_ = nullptr;
  }
  engaged_ = false;
  object_.reset();
}

}  // namespace bq::binding

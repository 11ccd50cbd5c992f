// Debug forms of the support containers: ordered and persistent maps print as maps, the
// ordered set as a set, the persistent vector as a list, each in iteration order.
#pragma once

#include "support/debug_writer.h"
#include "support/ordered_map.h"
#include "support/ordered_set.h"
#include "support/persistent_map.h"
#include "support/persistent_vector.h"

namespace bq::support {

template <class K, class V, class H, class E>
void debug_fmt(DebugWriter& w, const OrderedMap<K, V, H, E>& map) {
  w.map().entries(map);
}
template <class K, class H, class E>
void debug_fmt(DebugWriter& w, const OrderedSet<K, H, E>& set) {
  w.set().entries(set);
}
template <class K, class V, class C>
void debug_fmt(DebugWriter& w, const PersistentMap<K, V, C>& map) {
  w.map().entries(map);
}
template <class T>
void debug_fmt(DebugWriter& w, const PersistentVector<T>& vector) {
  w.list().entries(vector);
}

}  // namespace bq::support

/*
 * Defines the two class descriptions behind the decorator API's typing facade, the second of which
 * names the first as its base. The static records at the end then enter the derived class twice:
 * once as a runtime class and once, with a protocol base, for the stubs.
 */
#include "binding/api_records.h"
#include "python/decorated_problem_class.h"

#include "binding/instance.h"
#include "binding/registry.h"
#include "python/api_hints.h"

namespace bq::python {

constinit binding::ClassDescription py_protocol_class =
    binding::describe_class<DecoratedProblemObject>("PyProtocol", "", nullptr,
                                                    binding::kSubclassable, nullptr, nullptr);

constinit binding::ClassDescription decorated_problem_class =
    binding::describe_class<DecoratedProblemObject>(
        "DecoratedProblem",
        " A variant of `Problem` that is only available in "
        "Decorator API provided by `Problem.update`.\n"
        "See `Problem` for more details.",
        nullptr, 0, &py_protocol_class);

namespace {
// Takes a reference during dynamic initialization; the description is constinit, so it is already
// complete by then.
binding::RegisterClass decorated_problem_record(decorated_problem_class);

// A protocol in the stubs: it types the problem parameter of decorated functions.
constexpr const binding::ApiHint* kDecoratedProblemBases[] = {&hints::kProtocolBase};
binding::RegisterApiClass decorated_problem_api(hints::kMainModulePath, decorated_problem_class,
                                                kDecoratedProblemBases);
}  // namespace

}  // namespace bq::python

#include "camera/fake_input_impl.h"

namespace corvane {

boost::shared_ptr<IInputImpl> CreateInputImpl(InputImplKind kind, CInput& owner, ResolutionEntry* /*maxResolution*/,
                                              const std::string& /*model*/) {
  if (test::FakeInputImpls::refuse) return {};
  boost::shared_ptr<test::FakeInputImpl> fake(new test::FakeInputImpl(owner, kind));
  test::FakeInputImpls::made().push_back(fake);
  return fake;
}

namespace test {

std::vector<boost::shared_ptr<FakeInputImpl>>& FakeInputImpls::made() {
  static std::vector<boost::shared_ptr<FakeInputImpl>> list;
  return list;
}

FakeInputImpl* FakeInputImpls::Of(const CInput& input) {
  for (const auto& fake : made())
    if (fake->owner == &input && input.impl.get() == fake.get()) return fake.get();
  return nullptr;
}

void FakeInputImpls::Reset() {
  made().clear();
  refuse = false;
}

}  // namespace test
}  // namespace corvane

// Placeholder until the worker is written: nothing is indexed yet.
#include "docs/all_index.h"

AllIndex::AllIndex(ListSources list, LoadDocument load) : list_(std::move(list)), load_(std::move(load)) {}

AllIndex::~AllIndex() {
  if (thread_.joinable()) thread_.join();
}

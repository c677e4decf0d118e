#pragma once
// The store's one question before it grows an array (records, text, indexes): may it?

namespace tavrin::store
{

// Called before each growth of an array of the store; throws std::bad_alloc to refuse it, as when memory has run
// out. The library's definition, alone in growth.cpp, refuses none: a program that links its own definition in
// its place (an object file, which the linker takes before it looks in the library) decides itself.
void checkGrowth();

} // namespace tavrin::store

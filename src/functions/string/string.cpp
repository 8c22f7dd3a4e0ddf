// The string module: text conversion, case, padding, predicates, search,
// substrings, composition and normalisation.
#include "functions/string/string.hpp"
#include "functions/framework/declare.hpp"
#include "functions/string/families.hpp"

namespace expr::fn {

ModuleTable string_members() {
  return concat({string::case_members(), string::text_cast_members(), string::strip_members(),
                 string::padding_members(), string::tabs_replace_members(), string::predicates_members(),
                 string::affixes_members(), string::match_members(), string::find_members(),
                 string::split_slice_members(), string::substring_members(), string::concat_members(),
                 string::normalize_members(), string::random_members()});
}

}  // namespace expr::fn

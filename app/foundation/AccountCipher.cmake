# The key text and initial block under which account names and passwords are stored. They are
# build settings with fixed defaults: a build with other values cannot read texts stored by this
# one (they load as empty). The values are never printed.
set(ORBITCLIP3_ACCOUNT_KEY "{6E3BAF66-79E8-4719-906D-8BC22DF266C7}" CACHE STRING
    "Key text of the protected account fields: a braced GUID text of 38 characters")
set(ORBITCLIP3_ACCOUNT_INITIAL_BLOCK "B7E3254D09B0F11D" CACHE STRING
    "Initial chaining block of the protected account fields: 16 hexadecimal digits")
mark_as_advanced(ORBITCLIP3_ACCOUNT_KEY ORBITCLIP3_ACCOUNT_INITIAL_BLOCK)

string(REPEAT "[0-9A-Fa-f]" 4 hex4)
if(NOT ORBITCLIP3_ACCOUNT_KEY MATCHES "^{${hex4}${hex4}-${hex4}-${hex4}-${hex4}-${hex4}${hex4}${hex4}}$")
    message(FATAL_ERROR "ORBITCLIP3_ACCOUNT_KEY must be a braced GUID text of 38 characters")
endif()
if(NOT ORBITCLIP3_ACCOUNT_INITIAL_BLOCK MATCHES "^${hex4}${hex4}${hex4}${hex4}$")
    message(FATAL_ERROR "ORBITCLIP3_ACCOUNT_INITIAL_BLOCK must be 16 hexadecimal digits")
endif()
string(REGEX REPLACE "(..)" "0x\\1," ORBITCLIP3_ACCOUNT_INITIAL_BLOCK_BYTES "${ORBITCLIP3_ACCOUNT_INITIAL_BLOCK}")

configure_file(${CMAKE_CURRENT_LIST_DIR}/AccountCipherSettings.h.in
    ${CMAKE_CURRENT_BINARY_DIR}/generated/AccountCipherSettings.h @ONLY)

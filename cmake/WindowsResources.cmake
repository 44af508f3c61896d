# Gives a Windows program its icon, manifest and version resource, and marks
# it aware of terminal servers: on a Remote Desktop host Windows then leaves
# its view of the user's folders and registry as it is.
# varnel_windows_resources(TARGET DESCRIPTION)
function(varnel_windows_resources target description)
  set(VARNEL_PROGRAM ${target})
  set(VARNEL_DESCRIPTION ${description})
  set(VARNEL_ICON ${PROJECT_SOURCE_DIR}/packaging/windows/assets/app.ico)
  set(dir ${PROJECT_BINARY_DIR}/generated/windows/${target})
  set(VARNEL_MANIFEST ${dir}/${target}.manifest)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.manifest.in ${VARNEL_MANIFEST} @ONLY)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/program.rc.in ${dir}/${target}.rc @ONLY)
  target_sources(${target} PRIVATE ${dir}/${target}.rc)
  # The resource compiler reads the manifest and the icon by name: a change
  # to either rebuilds the resources, which no scan of the .rc would see.
  set_source_files_properties(${dir}/${target}.rc PROPERTIES OBJECT_DEPENDS "${VARNEL_MANIFEST};${VARNEL_ICON}")
  if(MINGW)
    target_link_options(${target} PRIVATE -Wl,--tsaware)
  endif()
endfunction()

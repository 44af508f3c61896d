# Install rules and installers: a Debian package on Linux, an NSIS installer on
# Windows and a disk image holding Varnel.app on macOS. Included from the top
# CMakeLists.txt after the program targets exist.
#
# The window looks for its assets (app.ico, app.png) in a resource directory
# beside the program: <prefix>/share/varnel for bin/varnel on Linux and
# Windows, Contents/Resources inside the macOS bundle.
include(GNUInstallDirs)

set(VARNEL_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(VARNEL_ASSET_FILES
    ${VARNEL_PACKAGING_DIR}/windows/assets/app.ico
    ${VARNEL_PACKAGING_DIR}/linux/icons/256/varnel.png)
set(VARNEL_HICOLOR_SIZES 16 22 24 32 48 64 128 256)
set(VARNEL_PACKAGE_CONTACT "Varnel maintainers <maintainers@varnel.invalid>"
    CACHE STRING "Maintainer named in the installers")

# The Tcl and Tk script libraries and tkdnd travel with the program on Windows
# and macOS, where no system copy can be relied on. Tcl looks for them in
# ../lib beside the program's folder.
set(VARNEL_TCL_SCRIPT_DIRS "" CACHE STRING
    "Folders to bundle into lib/ (tcl8.6, tk8.6, tkdnd...); found next to the Tcl library when empty")

function(varnel_find_tcl_script_dirs out)
  set(found ${VARNEL_TCL_SCRIPT_DIRS})
  if(NOT found)
    set(roots ${CMAKE_PREFIX_PATH})
    if(DEFINED VCPKG_INSTALLED_DIR AND DEFINED VCPKG_TARGET_TRIPLET)
      list(APPEND roots ${VCPKG_INSTALLED_DIR}/${VCPKG_TARGET_TRIPLET})
    endif()
    foreach(root IN LISTS roots)
      file(GLOB candidates LIST_DIRECTORIES true
           ${root}/lib/tcl8.6 ${root}/lib/tk8.6 ${root}/lib/tkdnd*
           ${root}/tools/tcl/lib/tcl8.6 ${root}/tools/tcl/lib/tk8.6)
      list(APPEND found ${candidates})
    endforeach()
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

if(WIN32)
  set(VARNEL_BIN_DIR bin)
  set(VARNEL_RESOURCE_DIR share/varnel)
  set(VARNEL_LIB_DIR lib)
elseif(APPLE)
  set(VARNEL_BUNDLE Varnel.app)
  set(VARNEL_BIN_DIR ${VARNEL_BUNDLE}/Contents/MacOS)
  set(VARNEL_RESOURCE_DIR ${VARNEL_BUNDLE}/Contents/Resources)
  set(VARNEL_LIB_DIR ${VARNEL_BUNDLE}/Contents/lib)
else()
  set(VARNEL_BIN_DIR ${CMAKE_INSTALL_BINDIR})
  set(VARNEL_RESOURCE_DIR ${CMAKE_INSTALL_DATADIR}/varnel)
endif()

if(TARGET varnel)
  if(WIN32)
    # A window program: no console opens beside it.
    set_target_properties(varnel PROPERTIES WIN32_EXECUTABLE ON)
    install(TARGETS varnel RUNTIME DESTINATION ${VARNEL_BIN_DIR})
  elseif(APPLE)
    set_target_properties(varnel PROPERTIES
      MACOSX_BUNDLE ON
      OUTPUT_NAME Varnel
      MACOSX_BUNDLE_BUNDLE_NAME "Varnel工具"
      MACOSX_BUNDLE_GUI_IDENTIFIER "cn.varnel.tool"
      MACOSX_BUNDLE_ICON_FILE app.icns
      MACOSX_BUNDLE_BUNDLE_VERSION ${PROJECT_VERSION}
      MACOSX_BUNDLE_SHORT_VERSION_STRING ${PROJECT_VERSION}
      MACOSX_BUNDLE_COPYRIGHT "Varnel")
    # The icon and the assets are copied into Contents/Resources at build
    # time, so the bundle in the build tree already finds them.
    set(bundle_resources ${VARNEL_PACKAGING_DIR}/macos/assets/app.icns ${VARNEL_ASSET_FILES})
    target_sources(varnel PRIVATE ${bundle_resources})
    set_source_files_properties(${bundle_resources} TARGET_DIRECTORY varnel
                                PROPERTIES MACOSX_PACKAGE_LOCATION Resources)
    install(TARGETS varnel BUNDLE DESTINATION .)
  else()
    install(TARGETS varnel RUNTIME DESTINATION ${VARNEL_BIN_DIR})
  endif()
endif()
install(TARGETS varnel-scan RUNTIME DESTINATION ${VARNEL_BIN_DIR})

if(NOT APPLE)
  install(FILES ${VARNEL_PACKAGING_DIR}/windows/assets/app.ico DESTINATION ${VARNEL_RESOURCE_DIR})
  install(FILES ${VARNEL_PACKAGING_DIR}/linux/icons/256/varnel.png DESTINATION ${VARNEL_RESOURCE_DIR}
          RENAME app.png)
endif()

if(WIN32 OR APPLE)
  varnel_find_tcl_script_dirs(tcl_script_dirs)
  if(tcl_script_dirs)
    install(DIRECTORY ${tcl_script_dirs} DESTINATION ${VARNEL_LIB_DIR})
  else()
    message(WARNING "No Tcl/Tk script library found to bundle; set VARNEL_TCL_SCRIPT_DIRS "
                    "or the installed window will not start on machines without Tcl/Tk")
  endif()
endif()
if(APPLE AND TARGET varnel)
  # Copies the non-system dynamic libraries (Homebrew's) into the bundle and
  # points the program at those copies.
  install(CODE "
    include(BundleUtilities)
    set(BU_CHMOD_BUNDLE_ITEMS ON)
    fixup_bundle(\"\${CMAKE_INSTALL_PREFIX}/${VARNEL_BUNDLE}\" \"\" \"\")
  ")
endif()

if(UNIX AND NOT APPLE)
  install(FILES ${VARNEL_PACKAGING_DIR}/linux/varnel.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  foreach(size IN LISTS VARNEL_HICOLOR_SIZES)
    install(FILES ${VARNEL_PACKAGING_DIR}/linux/icons/${size}/varnel.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
  endforeach()

  # The manual pages, written from the tables the programs' --help prints.
  set(VARNEL_MAN_DIR ${PROJECT_BINARY_DIR}/man)
  set(VARNEL_MAN_PAGES ${VARNEL_MAN_DIR}/varnel.1.gz ${VARNEL_MAN_DIR}/varnel-scan.1.gz)
  add_executable(manual_pages ${PROJECT_SOURCE_DIR}/src/tools/manual_pages.cpp)
  target_link_libraries(manual_pages PRIVATE varnel_format)
  add_custom_command(
    OUTPUT ${VARNEL_MAN_PAGES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VARNEL_MAN_DIR}
    COMMAND manual_pages ${VARNEL_MAN_DIR}
    COMMAND gzip -9nf ${VARNEL_MAN_DIR}/varnel.1 ${VARNEL_MAN_DIR}/varnel-scan.1
    DEPENDS manual_pages
    COMMENT "Writing the manual pages")
  # /usr/share/doc/varnel: the licences of everything linked or bundled, as
  # the build machine's packages state them, and the project's history.
  set(VARNEL_DOC_DIR ${PROJECT_BINARY_DIR}/doc)
  add_custom_command(
    OUTPUT ${VARNEL_DOC_DIR}/copyright
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VARNEL_DOC_DIR}
    COMMAND ${VARNEL_PACKAGING_DIR}/linux/copyright.sh ${VARNEL_DOC_DIR}/copyright ${PROJECT_VERSION}
            $<TARGET_FILE:varnel> $<TARGET_FILE:varnel-scan>
    DEPENDS varnel varnel-scan ${VARNEL_PACKAGING_DIR}/linux/copyright.sh
    COMMENT "Gathering the licences of the linked libraries")
  add_custom_target(package_documents ALL DEPENDS ${VARNEL_MAN_PAGES} ${VARNEL_DOC_DIR}/copyright)
  # Run on every build (the history moves with each commit); the file is only
  # rewritten when its text changes.
  add_custom_target(package_changelog ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory ${VARNEL_DOC_DIR}
    COMMAND ${VARNEL_PACKAGING_DIR}/linux/changelog.sh ${VARNEL_DOC_DIR}/changelog.gz ${PROJECT_VERSION}
            ${PROJECT_SOURCE_DIR}
    BYPRODUCTS ${VARNEL_DOC_DIR}/changelog.gz
    COMMENT "Writing the changelog")
  install(FILES ${VARNEL_MAN_PAGES} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${VARNEL_DOC_DIR}/copyright ${VARNEL_DOC_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME varnel)
set(CPACK_PACKAGE_VENDOR "Varnel")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${VARNEL_PACKAGE_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Document check-up before a knowledge base is built")
set(CPACK_PACKAGE_DESCRIPTION
    "Varnel reads every document under one folder, locally and read-only, and writes a health report and two workbooks: which documents can go into a knowledge base, which need tidying, which cannot yet, and what to do about them.")
set(CPACK_PACKAGE_INSTALL_DIRECTORY Varnel)
set(CPACK_PACKAGE_EXECUTABLES varnel "Varnel工具")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)

if(WIN32)
  set(CPACK_GENERATOR NSIS)
  set(CPACK_NSIS_PACKAGE_NAME "Varnel工具")
  set(CPACK_NSIS_DISPLAY_NAME "Varnel工具 ${PROJECT_VERSION}")
  set(CPACK_NSIS_MUI_ICON ${VARNEL_PACKAGING_DIR}/windows/assets/app.ico)
  set(CPACK_NSIS_MUI_UNIICON ${VARNEL_PACKAGING_DIR}/windows/assets/app.ico)
  set(CPACK_NSIS_INSTALLED_ICON_NAME bin\\\\varnel.exe)
  # NSIS 3.07 and later write Unicode installers, which the Chinese names need.
  set(CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
elseif(APPLE)
  set(CPACK_GENERATOR DragNDrop)
  set(CPACK_DMG_VOLUME_NAME "Varnel ${PROJECT_VERSION}")
  set(CPACK_DMG_FORMAT UDZO)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # Tk, ICU, poppler, libzip, libxlsxwriter… come from the linked libraries;
  # what the program loads at run time or reads as data is named here: the
  # drag-and-drop extension, poppler's encoding data and a font with Chinese
  # glyphs for the window, and xdg-open, through which the window opens the
  # outputs (a recommendation would leave its buttons doing nothing after an
  # install without recommendations).
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "tkdnd, poppler-data, fonts-wqy-microhei, xdg-utils")
endif()

include(CPack)

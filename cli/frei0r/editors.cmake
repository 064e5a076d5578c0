# Kdenlive's and Shotcut's panels for the plug-in, installed where Debian's
# Kdenlive (share/kdenlive/effects of every XDG data folder) and Shotcut
# (share/shotcut/qml/filters beside its executable) look under the prefix.
set(SOLVANE_SHOTCUT_FILES
  shotcut/meta.qml
  shotcut/ui.qml
  shotcut/vui.qml
  shotcut/KeyframedSlider.qml
  shotcut/ChoiceRow.qml
  shotcut/solvane.js)
install(FILES kdenlive/frei0r_solvane.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/kdenlive/effects)
install(FILES ${SOLVANE_SHOTCUT_FILES}
        DESTINATION ${CMAKE_INSTALL_DATADIR}/shotcut/qml/filters/solvane)

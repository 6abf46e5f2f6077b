import QtQuick
import Vantelo

// One row of the results list: turns the window-wide playback, loading and export indices
// into this card's inputs and forwards the card's callbacks with its current row index.
// The card reads its row's roles afresh on every change and keeps no copy of them, so its
// own state (an open volume row) survives a changed row.
Item {
    id: row
    required property int index
    required property string title
    required property string title_tail
    required property string duration_text
    required property string seed_text
    required property string style_id
    required property string style_name
    required property string style_icon
    required property var peaks
    required property color wave_c1
    required property color wave_c2
    required property color fill_c1
    required property color fill_c2
    required property color accent
    required property bool saved
    required property real volume
    required property bool loop_enabled
    required property bool lost
    required property string level_note
    property bool in_view: true

    objectName: "ResultRow"
    implicitHeight: card.implicitHeight
    height: implicitHeight

    ResultPanel {
        id: card
        width: row.width
        result: ({
            title: row.title, title_tail: row.title_tail, duration_text: row.duration_text, seed_text: row.seed_text,
            style_id: row.style_id, style_name: row.style_name, style_icon: row.style_icon,
            peaks: row.peaks, wave_c1: row.wave_c1, wave_c2: row.wave_c2, fill_c1: row.fill_c1,
            fill_c2: row.fill_c2, accent: row.accent, saved: row.saved, volume: row.volume,
            loop_enabled: row.loop_enabled, lost: row.lost, level_note: row.level_note
        })
        result_index: row.index
        is_newest: row.index === 0
        appear_progress: row.index === 0 ? MainWindow.newest_appear_progress : 1.0
        wave_progress: row.index === 0 ? MainWindow.result_wave_progress : 1.0
        is_playing: row.index === MainWindow.playing_index && !MainWindow.is_paused
        elapsed_text: row.index === MainWindow.playing_index ? MainWindow.output_elapsed_text : "0:00"
        playback_progress: row.index === MainWindow.playing_index ? MainWindow.output_playback_progress : -1.0
        is_loading: row.index === MainWindow.loading_result_index
        is_exporting: row.index === MainWindow.exporting_result_index
        volume: row.volume
        in_view: row.in_view

        onPlay_clicked: (i) => MainWindow.invoke_play_clicked(i)
        onStop_clicked: (i) => MainWindow.invoke_stop_clicked(i)
        onSeek: (i, position) => MainWindow.invoke_output_seek(i, position)
        onVolume_changed: (i, v) => MainWindow.invoke_output_volume_changed(i, v)
        onLoop_toggled: (i) => MainWindow.invoke_output_loop_toggled(i)
        onClose_clicked: (i) => MainWindow.invoke_close_result_clicked(i)
        onExport_clicked: (i) => MainWindow.invoke_export_clicked(i)
        onUse_seed_clicked: (i) => MainWindow.invoke_use_seed_clicked(i)
    }
}

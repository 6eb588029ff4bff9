// The node's own texts of generations and their resumption (fixed Chinese, as the service speaks).

export const SUBMIT_TEXTS = {
  imageNothingToSend: '请填写图片提示词或连接上游参考内容。',
  noImageModel: '没有可用的图片模型，请先在设置中配置模型。',
  noModel: '没有可用的模型，请先在设置中配置模型。',
  imageStillLoading: '当前图片仍在加载，请稍后再试。',
  noEditSupport: '当前模型不支持图片编辑，请切换到支持编辑的模型。',
  imageNoFinalText: '没有可提交的图片提示词或有效引用。',
  firstFrameNeedsImage: '首帧模式至少需要连接 1 张图片；第二张尾帧可选。',
  beforeEditSuffix: ' · 编辑前',
  countToast: (requested: number, received: number) => `模型请求生成 ${requested} 张，实际返回 ${received} 张。`,
  resolutionToast: (reported: string, requested: string) => `中转实际返回 ${reported}，低于请求的 ${requested}。`,
  taskIdSuffix: (taskId: string) => `（任务 ID：${taskId}）`,
  systemDate: {
    zh: (date: string) =>
      `当前日期是 ${date}。回答日期、时间或时效性问题时以这个日期为准；不要声称自己无法知道当前日期。`,
    en: (date: string) =>
      `The current date is ${date}. Use it for date and time-sensitive questions; do not claim that you cannot know today's date.`,
  },
} as const;

export const RESUME_TEXTS = {
  videoNotFound: '没有找到已提交的视频任务，本次没有再次提交或扣点，可以重新生成。',
  videoNotFoundCode: 'video_task_not_found',
  relayImageWithoutTask: '自有中转没有返回可恢复的图像任务 ID，本次不会自动重新提交。',
  relayVideoWithoutTask: '自有中转没有返回可恢复的视频任务 ID，本次不会自动重新提交。',
  relayAudioWithoutTask: '自有中转没有返回可恢复的音频任务 ID，本次不会自动重新提交。',
  legacyMusicFailed: 'Unable to recover legacy Suno music task result:',
  audioNodeName: '音频',
  attention: {
    image: '图片任务等待时间较长，已暂停自动查询。任务 ID 已保留，不会重新提交或重复扣点。',
    video: '视频任务仍在服务端处理中，已暂停自动查询。任务不会重新提交或重复扣点。',
    audio: '音频任务仍在服务端处理中，已暂停自动查询。任务不会重新提交或重复扣点。',
  },
} as const;

export * from './fake-native'
export * from './framework'
